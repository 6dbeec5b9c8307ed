/*
 * Closes the descriptor, forgetting it first so it is never closed twice.
 */
#include "commun/descripteur.hpp"

#include <unistd.h>

namespace quillmoor {

int Descripteur::fermer()
{
    if (fd_ < 0) {
        return 0;
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
}

} // namespace quillmoor
