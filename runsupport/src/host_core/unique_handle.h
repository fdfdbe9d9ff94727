#pragma once
// A handle of the host system (a POSIX file descriptor, a Windows HANDLE)
// owned by one object and closed when that object goes away, so that no
// early return of a path walk or an open leaves one behind.

#include <utility>

namespace runsupport::host_core {

// `Kind` names the handle type (`Handle`), the value that is no handle
// (`none()`) and how a handle is closed (`close(handle)`).
template <typename Kind>
class UniqueHandle {
public:
    using Handle = typename Kind::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    [[nodiscard]] Handle get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != Kind::none(); }
    Handle release() { return std::exchange(handle_, Kind::none()); }
    void reset(Handle handle = Kind::none()) {
        if (valid()) Kind::close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Kind::none();
};

}  // namespace runsupport::host_core
