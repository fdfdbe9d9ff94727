/*
 * What `KESTAV0 ABC hello` has to do at least, as a yardstick for its cost:
 * open the list file kestavl.abc (creating or emptying it), write its 65
 * bytes in one piece and close it. Linked statically, like KESTAV0.
 *
 * The bytes are KESTAV0's own output for that command line: the scrambled
 * record of " hello" padded with NUL to 63 bytes, CR and 0x1A. The
 * benchmark compares the two files before it times anything, so a change
 * in what KESTAV0 writes stops the benchmark instead of going unnoticed.
 *
 * Exit status 0 when the file is written, 99 otherwise.
 */
#include <fcntl.h>
#include <unistd.h>

static const unsigned char list_file[65] = {
    0x20,        0x30, 0xcb, 0xd5, 0xd5, 0x3a, /* " hello" scrambled, then NUL up to 63 bytes */
    [63] = 0x0d,                               /* CR */
    [64] = 0x1a,                               /* end of file */
};

int main(void) {
    const int fd = open("kestavl.abc", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 99;
    if (write(fd, list_file, sizeof list_file) != (ssize_t)sizeof list_file) return 99;
    return close(fd) == 0 ? 0 : 99;
}
