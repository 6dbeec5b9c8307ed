#pragma once

namespace quillmoor {

// A POSIX file descriptor, closed when its owner goes (-1: none).
class Descripteur {
public:
    explicit Descripteur(int fd = -1) : fd_(fd) {}
    Descripteur(Descripteur&& autre) noexcept : fd_(autre.fd_) { autre.fd_ = -1; }
    Descripteur& operator=(Descripteur&& autre) noexcept
    {
        if (this != &autre) {
            (void)fermer();
            fd_ = autre.fd_;
            autre.fd_ = -1;
        }
        return *this;
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() { (void)fermer(); }

    [[nodiscard]] int get() const { return fd_; }
    // Closes now; the system's answer, since a failed close can mean lost
    // data (0 when there was nothing to close).
    int fermer();

private:
    int fd_;
};

} // namespace quillmoor
