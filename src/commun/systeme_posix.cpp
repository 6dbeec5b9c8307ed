#include "commun/systeme.hpp"

#include <cstddef>
#include <cstdlib>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

std::FILE* ouvrir_le_fichier(const std::filesystem::path& chemin, const char* mode)
{
    return std::fopen(chemin.c_str(), mode); // NOLINT(cppcoreguidelines-owning-memory)
}

void fixer_la_variable(const char* nom, const char* valeur)
{
    if (valeur != nullptr) {
        ::setenv(nom, valeur, 1);
    } else {
        ::unsetenv(nom);
    }
}

std::int64_t numero_du_processus()
{
    return ::getpid();
}

void rendre_la_memoire_liberee()
{
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

} // namespace quillmoor::systeme
