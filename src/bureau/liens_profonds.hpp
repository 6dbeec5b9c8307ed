#pragma once

// Links of the application's own URL scheme (brenvik://…): the sign-in callback
// from the system browser and the result of linking an outside account.
#include "plateforme/coquille.hpp"

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::bureau {

// The event that brings the page the links received while the shell runs; its
// payload is the list of link strings.
inline constexpr std::string_view evenement_des_liens = "deep-link:new-url";

// The link carried by a command line: exactly one argument after the program
// path, a URL whose scheme is one of `schemas` (compared without case). The
// text is returned unchanged.
[[nodiscard]] std::optional<std::string> lien_de_la_ligne(const std::vector<std::string>& arguments,
                                                          std::span<const std::string> schemas);

// The links of the current launch, kept for the life of the process. Any thread.
class LiensProfonds {
public:
    explicit LiensProfonds(std::vector<std::string> schemas) : schemas_(std::move(schemas)) {}

    // The link of the process's own command line, or of a later launch; nothing
    // changes when the command line carries none.
    std::optional<std::string> recevoir(const std::vector<std::string>& arguments);
    [[nodiscard]] std::vector<std::string> actuels() const;

private:
    const std::vector<std::string> schemas_;
    mutable std::mutex verrou_;
    std::vector<std::string> actuels_;
};

// What the running instance does with a second launch (event-loop thread): a
// link it carries goes to the page, then the main window comes forward, link or not.
void au_deuxieme_lancement(LiensProfonds& liens, plateforme::Vues& vues, plateforme::Fenetres& fenetres,
                           const std::vector<std::string>& arguments);

} // namespace quillmoor::bureau
