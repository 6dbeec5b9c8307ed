// How this copy of the program came onto the machine, as the page may ask.
#include "plateforme/linux/application_gtk_interne.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace quillmoor::plateforme::systeme::gtk {

std::optional<std::string> ApplicationGtk::sorte_de_paquet() const
{
    // An AppImage runs from its mounted image; its runtime names the image here.
    if (const char* image = std::getenv("APPIMAGE"); image != nullptr && *image != '\0') {
        return "appimage";
    }
    const std::filesystem::path chemin = executable_.lexically_normal();
    const auto sous = [&chemin](const std::filesystem::path& racine) {
        const auto [fin, _] = std::ranges::mismatch(racine, chemin);
        return fin == racine.end();
    };
    // Under /usr (not /usr/local) the program is a system package's: whose
    // database the system keeps tells which kind.
    if (executable_.empty() || !sous("/usr") || sous("/usr/local")) {
        return std::nullopt;
    }
    std::error_code erreur;
    if (std::filesystem::exists("/var/lib/dpkg/status", erreur)) {
        return "deb";
    }
    if (std::filesystem::exists("/var/lib/rpm", erreur) || std::filesystem::exists("/usr/lib/sysimage/rpm", erreur)) {
        return "rpm";
    }
    return std::nullopt;
}

} // namespace quillmoor::plateforme::systeme::gtk
