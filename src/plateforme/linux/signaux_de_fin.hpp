#pragma once

// The signals a session sends a program it is ending (SIGTERM at logout or
// shutdown, SIGHUP when its terminal goes, SIGINT for Ctrl+C), turned into
// one call on the event loop; a later one ends the process at once.
#include <glib.h>

#include <functional>
#include <string>

namespace quillmoor::plateforme::systeme {

class SignauxDeFin {
public:
    // `fin` runs once, on the thread of GLib's default main context, with the
    // signal's name. From the first signal on, any other ends the process by
    // that signal, whatever the loop is doing. A signal the process was
    // started to ignore stays ignored.
    explicit SignauxDeFin(std::function<void(const std::string& nom)> fin);
    ~SignauxDeFin();
    SignauxDeFin(const SignauxDeFin&) = delete;
    SignauxDeFin& operator=(const SignauxDeFin&) = delete;

    // Whether the handlers are in place (a pipe could be made).
    [[nodiscard]] bool installes() const { return tube_[0] >= 0; }

private:
    static gboolean sur_le_reveil(gint fd, GIOCondition condition, gpointer donnees);

    std::function<void(const std::string&)> fin_;
    int tube_[2] = {-1, -1};
    guint source_ = 0;
};

} // namespace quillmoor::plateforme::systeme
