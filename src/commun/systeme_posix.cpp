/*
 * POSIX bodies of the system functions, mostly thin wrappers; the two that open files return
 * nullptr with errno set on failure.
 */
#include "commun/systeme.hpp"

#include <cstddef>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillmoor::systeme {

void ecrire_sur_l_erreur_standard(std::string_view ligne)
{
    const char* p = ligne.data();
    std::size_t reste = ligne.size();
    // write may accept only part of the line, so the loop resumes after the bytes taken.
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

std::FILE* ouvrir_un_fichier_ordinaire(const std::filesystem::path& chemin)
{
    // Opened without waiting (a FIFO would wait for a writer), then judged on
    // what was opened, not on the name, which may change in between.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    // Zeroed so that a failed fstat matches no file type and ends as EINVAL below.
    struct stat etat {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        const int erreur = S_ISDIR(etat.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = erreur;
        return nullptr;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    std::FILE* fichier = ::fdopen(fd, "rb"); // NOLINT(cppcoreguidelines-owning-memory)
    if (fichier == nullptr) {
        const int erreur = errno;
        ::close(fd);
        errno = erreur;
    }
    return fichier;
}

void fixer_la_variable(const char* nom, const char* valeur)
{
    // Only a null pointer removes the variable; an empty string sets it to empty, replacing an
    // existing value.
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

// Does nothing where the C library is not glibc, as malloc_trim is its own extension.
void rendre_la_memoire_liberee()
{
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

} // namespace quillmoor::systeme
