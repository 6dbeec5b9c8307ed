#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quillmoor::memoire {

// Standard error while it lives, split into lines; with a prefix, only the
// lines that begin with it.
class JournalDErreurs {
public:
    explicit JournalDErreurs(std::string prefixe = {}) : prefixe_(std::move(prefixe))
    {
        testing::internal::CaptureStderr();
    }
    JournalDErreurs(const JournalDErreurs&) = delete;
    JournalDErreurs& operator=(const JournalDErreurs&) = delete;
    ~JournalDErreurs()
    {
        if (!lu_) {
            (void)testing::internal::GetCapturedStderr();
        }
    }
    std::vector<std::string> lignes()
    {
        lu_ = true;
        std::vector<std::string> sortie;
        std::istringstream flux(testing::internal::GetCapturedStderr());
        for (std::string ligne; std::getline(flux, ligne);) {
            if (ligne.starts_with(prefixe_)) {
                sortie.push_back(ligne);
            }
        }
        return sortie;
    }

private:
    std::string prefixe_;
    bool lu_ = false;
};

} // namespace quillmoor::memoire
