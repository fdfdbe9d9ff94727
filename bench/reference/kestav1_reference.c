/*
 * The fastest plain reader of a scan file that we can write, as a yardstick
 * for KESTAV1: the same list file, byte for byte, and the same exit status,
 * with nothing of the record layer in between.
 *
 * Usage: kestav1_reference [--pieces] [--map] KEY
 *
 *   Reads flist<key>.wrk (or FLIST<KEY>.WRK) in the current directory and
 *   writes the list to kestavl.<key> (or to KESTAVL.<KEY> when that exists).
 *   The scan file is read in 256 KiB pieces into a buffer that stays in the
 *   cache, and the path's NUL found with SSE2 (memchr where there is none).
 *   --pieces  writes the list in 4096-byte pieces, as KESTAV1 must;
 *             otherwise in pieces of 1 MiB.
 *   --map     maps the scan file (mmap, MAP_POPULATE) instead of reading
 *             it; slower on a warm cache (the page tables of a 1 GiB file
 *             cost more than the copy, and the scan then reads from memory
 *             rather than from the cache), kept for comparison.
 *
 * Exit status: the number of matching paths, 255 for 255 or more; 0 when
 * there is no match, no scan file, or a file that begins with a capital
 * letter and 0x1A (written by another kind of program), and then no list
 * file is touched. 99 after an error of its own, with a message.
 *
 * What it does not do: KESTAV1's file locks, its case-insensitive search
 * of the directory (only the all-lower and all-upper names are tried) and
 * its refusals of odd list files. The benchmarks give it ordinary files.
 *
 * The rules it follows:
 * - records of 129 bytes; a last record shorter than that is padded with
 *   blanks and examined like the others;
 * - the path is the bytes of the first 66 before the first NUL (all 66
 *   when there is none); it matches when it is at least 4 bytes long and
 *   its last four bytes are exactly ".GIF";
 * - each match gives two 66-byte records filled with NUL: the path, and
 *   the part after its last backslash (the whole path when it has none);
 * - on disk each record is its 66 bytes and CR, LF comes before every
 *   record but the first, and the file ends with one 0x1A.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum {
    RecordSize = 129,
    PathWidth = 66,
    PairBytes = 1 + PathWidth + 2 + PathWidth + 1, /* LF, path, CR LF, name, CR */
    PageSize = 4096,
    ReadChunk = 256 * 1024, /* stays in the L2 cache */
    PieceSize = 4096,
    LargePieceSize = 1 << 20,
    ManyMatches = 255,
    FailureStatus = 99
};

static const char* program = "kestav1_reference";

static void fail(const char* what, const char* name) {
    fprintf(stderr, "%s: %s %s: %s\n", program, what, name, strerror(errno));
    exit(FailureStatus);
}

/* Length of the NUL-terminated path in the first 66 bytes of a record;
 * 66 when there is no NUL among them. The record has 129 bytes, so the
 * four 16-byte loads stay inside it. */
static inline unsigned path_length(const unsigned char* record) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const uint64_t m0 = (uint32_t)_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(const void*)record), zero));
    const uint64_t m1 = (uint32_t)_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(const void*)(record + 16)), zero));
    const uint64_t m2 = (uint32_t)_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(const void*)(record + 32)), zero));
    const uint64_t m3 = (uint32_t)_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(const void*)(record + 48)), zero));
    const uint64_t mask = m0 | m1 << 16 | m2 << 32 | m3 << 48;
    if (mask != 0) return (unsigned)__builtin_ctzll(mask);
    if (record[64] == 0) return 64;
    return record[65] == 0 ? 65 : 66;
#else
    const unsigned char* nul = memchr(record, 0, PathWidth);
    return nul != NULL ? (unsigned)(nul - record) : PathWidth;
#endif
}

static inline int ends_in_gif(const unsigned char* record, unsigned length) {
    uint32_t tail;
    if (length < 4) return 0;
    memcpy(&tail, record + length - 4, 4);
    return tail == ((uint32_t)'.' | (uint32_t)'G' << 8 | (uint32_t)'I' << 16 | (uint32_t)'F' << 24);
}

/* The list file, opened at the first match. */
struct list {
    const char* names[2]; /* the lower-case name, then the upper-case one */
    int fd;
    size_t matches;
    unsigned char* buffer;
    size_t capacity;
    size_t fill;
};

static void list_flush(struct list* list) {
    size_t done = 0;
    while (done < list->fill) {
        const ssize_t n = write(list->fd, list->buffer + done, list->fill - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write", list->names[0]);
        done += (size_t)n;
    }
    list->fill = 0;
}

static void list_open(struct list* list) {
    /* An existing upper-case list file is rewritten, as KESTAV1 does. */
    const char* name = list->names[0];
    if (access(list->names[0], F_OK) != 0 && access(list->names[1], F_OK) == 0)
        name = list->names[1];
    list->fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (list->fd < 0) fail("open", name);
}

/* Bytes that may cross a piece boundary: copied piece by piece. */
static void list_put_split(struct list* list, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        size_t n = list->capacity - list->fill;
        if (n > count) n = count;
        memcpy(list->buffer + list->fill, bytes, n);
        list->fill += n;
        bytes += n;
        count -= n;
        if (list->fill == list->capacity) list_flush(list);
    }
}

/* The path record and the name record of a matching path, with the line
 * ends that go with them. */
static void list_match(struct list* list, const unsigned char* record, unsigned length) {
    unsigned char local[PairBytes];
    unsigned char* out;
    unsigned char* start;
    const unsigned char* backslash;
    unsigned name_from;

    if (list->matches++ == 0) list_open(list);
    /* Straight into the buffer when the pair fits, else through a copy. */
    out = list->capacity - list->fill >= PairBytes ? list->buffer + list->fill : local;
    start = out;
    if (list->matches > 1) *out++ = '\n';
    memcpy(out, record, length);
    memset(out + length, 0, PathWidth - length);
    out += PathWidth;
    *out++ = '\r';
    *out++ = '\n';
    backslash = memrchr(record, '\\', length);
    name_from = backslash != NULL ? (unsigned)(backslash - record) + 1 : 0;
    memcpy(out, record + name_from, length - name_from);
    memset(out + (length - name_from), 0, PathWidth - (length - name_from));
    out += PathWidth;
    *out++ = '\r';
    if (start == local) {
        list_put_split(list, local, (size_t)(out - local));
    } else {
        list->fill += (size_t)(out - start);
        if (list->fill == list->capacity) list_flush(list);
    }
}

static void list_close(struct list* list) {
    const unsigned char end_of_file = 0x1A;
    if (list->matches == 0) return;
    list_put_split(list, &end_of_file, 1);
    list_flush(list);
    if (close(list->fd) != 0) fail("close", list->names[0]);
}

static inline void scan_records(struct list* list, const unsigned char* at, size_t records) {
    for (const unsigned char* end = at + records * RecordSize; at != end; at += RecordSize) {
        const unsigned length = path_length(at);
        if (ends_in_gif(at, length)) list_match(list, at, length);
    }
}

/* A last record shorter than 129 bytes, blanks in place of the missing ones. */
static void scan_short_record(struct list* list, const unsigned char* bytes, size_t count) {
    unsigned char record[RecordSize];
    memcpy(record, bytes, count);
    memset(record + count, ' ', RecordSize - count);
    scan_records(list, record, 1);
}

static int is_foreign(const unsigned char* head, size_t count) {
    return count >= 2 && head[0] >= 'A' && head[0] <= 'Z' && head[1] == 0x1A;
}

static int scan_mapped(struct list* list, int fd, size_t size) {
    const unsigned char* map = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) return 0;
    if (!is_foreign(map, size)) {
        scan_records(list, map, size / RecordSize);
        if (size % RecordSize != 0) {
            scan_short_record(list, map + size - size % RecordSize, size % RecordSize);
        }
    }
    munmap((void*)map, size);
    return 1;
}

/* Large reads into a buffer that stays in the cache. Each read goes to a
 * page-aligned place at a page-aligned file position, which the kernel
 * copies several times faster than to an unaligned one; the bytes of a
 * record that a read leaves unfinished are moved to just before the
 * buffer, where the next read continues them. */
static void scan_read(struct list* list, int fd, const char* name) {
    static unsigned char area[PageSize + ReadChunk] __attribute__((aligned(PageSize)));
    unsigned char* const chunk = area + PageSize;
    size_t kept = 0; /* bytes of an unfinished record before the chunk */
    int first = 1;
    for (;;) {
        size_t fill = 0;
        while (fill < ReadChunk) {
            const ssize_t n = read(fd, chunk + fill, ReadChunk - fill);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("read", name);
            if (n == 0) break;
            fill += (size_t)n;
        }
        if (first && is_foreign(chunk, fill)) return;
        first = 0;
        const unsigned char* from = chunk - kept;
        const size_t bytes = kept + fill;
        const size_t records = bytes / RecordSize;
        scan_records(list, from, records);
        kept = bytes - records * RecordSize;
        if (fill < ReadChunk) {
            if (kept != 0) scan_short_record(list, from + records * RecordSize, kept);
            return;
        }
        memmove(chunk - kept, from + records * RecordSize, kept);
    }
}

int main(int argc, char** argv) {
    int pieces = 0;
    int use_map = 0;
    const char* key = NULL;
    char scan_names[2][16];
    char list_names[2][16];
    struct list list;
    struct stat st;
    int fd = -1;

    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--pieces") == 0) {
            pieces = 1;
        } else if (strcmp(argv[i], "--map") == 0) {
            use_map = 1;
        } else if (key == NULL && strlen(argv[i]) == 3) {
            key = argv[i];
        } else {
            key = NULL;
            break;
        }
    }
    if (key == NULL) {
        fprintf(stderr, "usage: %s [--pieces] [--map] KEY (three characters)\n", program);
        return FailureStatus;
    }
    for (int upper = 0; upper < 2; ++upper) {
        char k[4];
        for (int i = 0; i < 3; ++i) {
            const unsigned char c = (unsigned char)key[i];
            k[i] = (char)(upper ? (c >= 'a' && c <= 'z' ? c - 32 : c)
                                : (c >= 'A' && c <= 'Z' ? c + 32 : c));
        }
        k[3] = '\0';
        snprintf(scan_names[upper], sizeof scan_names[upper], upper ? "FLIST%s.WRK" : "flist%s.wrk",
                 k);
        snprintf(list_names[upper], sizeof list_names[upper], upper ? "KESTAVL.%s" : "kestavl.%s",
                 k);
    }

    memset(&list, 0, sizeof list);
    list.names[0] = list_names[0];
    list.names[1] = list_names[1];
    list.fd = -1;
    list.capacity = pieces ? PieceSize : LargePieceSize;
    list.buffer = aligned_alloc(PageSize, list.capacity);
    if (list.buffer == NULL) fail("allocate", "the list buffer");

    for (int upper = 0; upper < 2 && fd < 0; ++upper) {
        fd = open(scan_names[upper], O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) return 0; /* cannot be opened: no list */
    }
    if (fd < 0) return 0; /* no scan file */
    if (fstat(fd, &st) != 0) fail("stat", scan_names[0]);

    const size_t size = (size_t)st.st_size;
    if (S_ISREG(st.st_mode) && size == 0) return 0;
    if (!use_map || !S_ISREG(st.st_mode) || !scan_mapped(&list, fd, size)) {
        scan_read(&list, fd, scan_names[0]);
    }
    close(fd);
    list_close(&list);
    return list.matches >= ManyMatches ? ManyMatches : (int)list.matches;
}
