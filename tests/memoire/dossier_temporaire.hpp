#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace quillmoor::memoire {

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end. The one helper of every C++ test and test tool (it needs
// no test framework, so the Discord peer tool uses it too).
class DossierTemporaire {
public:
    // The name stays short: tests put Unix sockets in it (108-byte paths).
    DossierTemporaire()
    {
        std::string modele = (std::filesystem::temp_directory_path() / "quillmoor-XXXXXX").string();
        if (!creer_un_dossier_unique(modele)) {
            // Nothing a test does without its folder would mean anything.
            std::fprintf(stderr, "[tests] dossier temporaire impossible : %s\n", modele.c_str());
            std::abort();
        }
        chemin_ = modele;
    }
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;
    ~DossierTemporaire()
    {
        std::error_code ignoree; // a leftover temporary folder harms nobody
        std::filesystem::remove_all(chemin_, ignoree);
    }
    [[nodiscard]] const std::filesystem::path& chemin() const { return chemin_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view nom) const { return chemin_ / nom; }

private:
    // mkdtemp, which Windows lacks: a random name the creation proves unused.
    static bool creer_un_dossier_unique(std::string& modele)
    {
#ifdef _WIN32
        std::random_device alea;
        const std::string_view lettres = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int essai = 0; essai < 100; ++essai) {
            for (std::size_t i = modele.size() - 6; i < modele.size(); ++i) {
                modele[i] = lettres[alea() % lettres.size()];
            }
            std::error_code erreur;
            if (std::filesystem::create_directory(modele, erreur)) {
                return true;
            }
        }
        return false;
#else
        return ::mkdtemp(modele.data()) != nullptr;
#endif
    }

    std::filesystem::path chemin_;
};

} // namespace quillmoor::memoire
