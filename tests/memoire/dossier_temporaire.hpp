#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillmoor::memoire {

// A fresh folder removed with everything in it at the end of the test.
class DossierTemporaire {
public:
    DossierTemporaire()
    {
        std::string modele = (std::filesystem::temp_directory_path() / "quillmoor-test-XXXXXX").string();
        if (::mkdtemp(modele.data()) == nullptr) {
            std::abort();
        }
        chemin_ = modele;
    }
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;
    ~DossierTemporaire()
    {
        std::error_code e;
        std::filesystem::remove_all(chemin_, e);
    }
    const std::filesystem::path& chemin() const { return chemin_; }

private:
    std::filesystem::path chemin_;
};

} // namespace quillmoor::memoire
