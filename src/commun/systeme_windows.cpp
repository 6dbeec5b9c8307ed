#include "commun/systeme.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <io.h>
#include <string>
#include <system_error>
#include <windows.h>

namespace quillmoor::systeme {

void ecrire_sur_l_erreur_standard(std::string_view ligne)
{
    HANDLE erreur = ::GetStdHandle(STD_ERROR_HANDLE);
    if (erreur == nullptr || erreur == INVALID_HANDLE_VALUE) {
        return; // no console and no redirection: nowhere to report
    }
    const char* p = ligne.data();
    std::size_t reste = ligne.size();
    while (reste > 0) {
        DWORD ecrits = 0;
        const auto morceau = static_cast<DWORD>(reste > 0x10000 ? 0x10000 : reste);
        if (::WriteFile(erreur, p, morceau, &ecrits, nullptr) == 0 || ecrits == 0) {
            return;
        }
        p += ecrits;
        reste -= ecrits;
    }
}

bool synchroniser_sur_le_disque(std::FILE* fichier)
{
    const intptr_t poignee = ::_get_osfhandle(::_fileno(fichier));
    if (poignee == -1) {
        errno = EBADF;
        return false;
    }
    if (::FlushFileBuffers(reinterpret_cast<HANDLE>(poignee)) == 0) {
        errno = EIO;
        return false;
    }
    return true;
}

namespace {

// The C runtime says "permission denied" for a folder and "no such file" for a
// path that goes through a file; the POSIX numbers name the cause, and the
// diagnostics then read the same on every system.
int erreur_comme_posix(const std::filesystem::path& chemin, int erreur)
{
    std::error_code ignoree;
    if (erreur == EACCES && std::filesystem::is_directory(chemin, ignoree)) {
        return EISDIR;
    }
    if (erreur == ENOENT) {
        for (auto p = chemin.parent_path(); p.has_relative_path(); p = p.parent_path()) {
            const auto etat = std::filesystem::status(p, ignoree);
            if (std::filesystem::is_directory(etat)) {
                break;
            }
            if (std::filesystem::exists(etat)) {
                return ENOTDIR;
            }
        }
    }
    return erreur;
}

} // namespace

std::FILE* ouvrir_le_fichier(const std::filesystem::path& chemin, const char* mode)
{
    const std::string m(mode);
    std::FILE* fichier =
        ::_wfopen(chemin.c_str(), std::wstring(m.begin(), m.end()).c_str()); // NOLINT(cppcoreguidelines-owning-memory)
    if (fichier == nullptr) {
        const int erreur = erreur_comme_posix(chemin, errno);
        errno = erreur;
    }
    return fichier;
}

std::FILE* ouvrir_un_fichier_ordinaire(const std::filesystem::path& chemin)
{
    // Windows has no FIFO in the file system; folders and devices are told apart here.
    const DWORD attributs = ::GetFileAttributesW(chemin.c_str());
    if (attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return nullptr;
    }
    std::FILE* fichier = ouvrir_le_fichier(chemin, "rb");
    if (fichier != nullptr &&
        ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(fichier)))) != FILE_TYPE_DISK) {
        std::fclose(fichier); // NOLINT(cppcoreguidelines-owning-memory)
        errno = EINVAL;
        return nullptr;
    }
    return fichier;
}

void fixer_la_variable(const char* nom, const char* valeur)
{
    // An empty value removes the variable here, as the system has no empty ones.
    ::_putenv_s(nom, valeur != nullptr ? valeur : "");
}

std::int64_t numero_du_processus()
{
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

void rendre_la_memoire_liberee()
{
    (void)::HeapCompact(::GetProcessHeap(), 0);
}

} // namespace quillmoor::systeme
