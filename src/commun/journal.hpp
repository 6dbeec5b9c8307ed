#pragma once

#include "commun/resultat.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmoor {

// The journal file is moved aside to one previous file before it would grow
// past this size.
inline constexpr std::uintmax_t taille_maximale_du_journal = std::uintmax_t{1024} * 1024;

// "journal.log" in the application's state folder, and the previous file beside it.
[[nodiscard]] std::filesystem::path fichier_du_journal(const std::filesystem::path& dossier);
[[nodiscard]] std::filesystem::path fichier_precedent_du_journal(const std::filesystem::path& fichier);

// A diagnostic line as the journal keeps it: UTC date to the millisecond, the
// process number (an update's old and new program write the same file), then
// the line with what could be a credential masked (see `sans_secret`).
[[nodiscard]] std::string ligne_du_journal(std::chrono::system_clock::time_point quand, std::int64_t processus,
                                           std::string_view ligne_de_diagnostic);

// The text with what could carry a credential replaced by "…": the query and
// fragment of every address ("scheme://…?…"), the value after "Bearer ", and
// the value of the parameters that carry sign-in material (code, state, token,
// access_token, refresh_token, code_verifier, verifier, secret, password),
// written "name=value" or "name: value".
[[nodiscard]] std::string sans_secret(std::string_view texte);

// Appends `lot` to the journal file under a lock shared by every process that
// writes it; the file is first moved to its previous file when `lot` would take
// it past `limite`. Creates the folder (owner only) when missing.
[[nodiscard]] Resultat<void> ajouter_au_journal(const std::filesystem::path& fichier, std::string_view lot,
                                                std::uintmax_t limite);

// The last `nombre` lines of the journal, the previous file's first when the
// current one holds fewer; reads at most the two files' size limit, and gives
// each line valid UTF-8, 4096 bytes at most.
[[nodiscard]] std::vector<std::string> dernieres_lignes_du_journal(const std::filesystem::path& fichier,
                                                                   std::size_t nombre);

// A journal file and the thread that writes it: `ecrire` only queues the line,
// so no caller (the event loop above all) ever waits on the disk.
class JournalFichier {
public:
    explicit JournalFichier(std::filesystem::path fichier, std::uintmax_t limite = taille_maximale_du_journal);
    JournalFichier(const JournalFichier&) = delete;
    JournalFichier& operator=(const JournalFichier&) = delete;
    // Writes what is queued, then stops the thread.
    ~JournalFichier();

    // Any thread; `ligne_de_diagnostic` as `ligne_de_diagnostic` makes it.
    void ecrire(std::string_view ligne_de_diagnostic);
    // Returns once every line queued before the call is in the file (or could not be).
    void vider();

    [[nodiscard]] const std::filesystem::path& fichier() const { return fichier_; }
    // Why the last batch could not be written; nothing once one was.
    [[nodiscard]] std::optional<std::string> erreur() const;

private:
    void travailler();

    std::filesystem::path fichier_;
    std::uintmax_t limite_;
    mutable std::mutex verrou_;
    std::condition_variable reveil_;
    std::condition_variable ecrit_;
    struct EnAttente {
        std::chrono::system_clock::time_point quand;
        std::string ligne;
    };
    std::deque<EnAttente> attente_;
    std::size_t octets_en_attente_ = 0;
    std::uint64_t lignes_perdues_ = 0;
    std::uint64_t recues_ = 0;
    std::uint64_t traitees_ = 0;
    bool fin_ = false;
    std::optional<std::string> erreur_;
    std::thread fil_;
};

// While it lives, every `diagnostic` line also goes to that journal, and
// `diagnostic_au_journal` lines go there only. One at a time per process.
class JournalDuProcessus {
public:
    explicit JournalDuProcessus(std::shared_ptr<JournalFichier> journal);
    JournalDuProcessus(const JournalDuProcessus&) = delete;
    JournalDuProcessus& operator=(const JournalDuProcessus&) = delete;
    ~JournalDuProcessus();
};

// The journal `diagnostic` writes to now, if any.
[[nodiscard]] std::shared_ptr<JournalFichier> journal_du_processus();

} // namespace quillmoor
