#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        if (::mkdtemp(modele.data()) == nullptr) {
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
    std::filesystem::path chemin_;
};

} // namespace quillmoor::memoire
