#include "commun/systeme.hpp"

#include <cstddef>

#include <unistd.h>

namespace quillmoor::systeme {

void ecrire_sur_l_erreur_standard(std::string_view ligne)
{
    const char* p = ligne.data();
    std::size_t reste = ligne.size();
    while (reste > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, reste);
        if (n <= 0) {
            return; // nowhere to report a broken standard error
        }
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
}

bool synchroniser_sur_le_disque(std::FILE* fichier)
{
    return ::fsync(::fileno(fichier)) == 0;
}

} // namespace quillmoor::systeme
