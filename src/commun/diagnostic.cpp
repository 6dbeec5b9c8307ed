#include "commun/diagnostic.hpp"

#include <string>
#include <unistd.h>

namespace quillmoor {

void diagnostic(std::string_view module, std::string_view texte)
{
    std::string ligne;
    ligne.reserve(module.size() + texte.size() + 4);
    ligne += '[';
    ligne += module;
    ligne += "] ";
    ligne += texte;
    ligne += '\n';
    const char* p = ligne.data();
    size_t reste = ligne.size();
    while (reste > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, reste);
        if (n <= 0) {
            return; // nowhere to report a broken standard error
        }
        p += n;
        reste -= static_cast<size_t>(n);
    }
}

} // namespace quillmoor
