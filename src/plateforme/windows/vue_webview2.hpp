#pragma once

#include "commun/resultat.hpp"
#include "plateforme/application.hpp"

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// The origin the shell's pages are served under. A name under .localhost never
// leaves the computer; the engine's requests for it are answered by the view
// itself (WebResourceRequested), never by the network. https, so that the pages
// are a secure context (crypto.subtle).
inline constexpr std::string_view origine_des_pages = "https://quillmoor.localhost/";

// The largest message envelope a page may post, in UTF-16 units; a longer one is
// dropped unread (the bridge's own limit on the text inside is lower).
inline constexpr std::size_t taille_maximale_d_une_enveloppe = std::size_t{160} * 1024 * 1024;

// The JavaScript expression of the bridge's send function over WebView2's
// message channel: each text goes up as {"n", "texte"} and the reply comes back
// as {"n", "texte"} with the same number, which resolves that call's promise.
[[nodiscard]] std::string expression_d_envoi_webview2();

// What a view asks of the shell. Every function runs on the window's thread.
struct CrochetsDeLaVue {
    // Run in every document before its own scripts (the bridge); empty: none.
    std::string script_du_document;
    bool pont = false;   // the page may post messages
    bool outils = false; // developer tools (automation builds only)
    bool transparente = false;
    // A message its page posted: its document's address, its text (nothing: not
    // a text), and where the reply text goes, once.
    std::function<void(std::string adresse, std::optional<std::string> texte, RenvoiAuPont renvoi)> message;
    // A request for a path under the pages' origin; nothing: not found.
    std::function<std::optional<PageServie>(std::string_view chemin)> servir;
    // Every navigation, frame and new window: true lets it happen. A refused new
    // window never opens; refused in the view's own frame once it has started, the
    // view goes back to its first page.
    std::function<bool(const DemandeDeNavigation& demande)> navigation;
    // The first document of the view has started to load (or the view failed).
    std::function<void()> premier_chargement;
};

// One WebView2 view filling a window. It is made asynchronously by the engine;
// until then scripts wait and the address is the first page's.
class VueWebView2 {
public:
    VueWebView2(const VueWebView2&) = delete;
    VueWebView2& operator=(const VueWebView2&) = delete;
    ~VueWebView2();

    // Asks `environnement` for a view in `fenetre`, that opens `accueil` (an
    // address under the pages' origin) once made.
    [[nodiscard]] static std::unique_ptr<VueWebView2> creer(ICoreWebView2Environment* environnement, HWND fenetre,
                                                            std::string accueil, CrochetsDeLaVue crochets);

    [[nodiscard]] bool prete() const;
    // Why the engine could not make the view, if it could not.
    [[nodiscard]] std::optional<std::string> erreur() const;

    [[nodiscard]] Resultat<void> executer_un_script(std::string_view script);
    [[nodiscard]] std::string adresse() const;
    // The view follows its window's client area.
    void ajuster();
    void montrer(bool visible);
    void donner_le_focus();

    struct Interne;

private:
    explicit VueWebView2(std::shared_ptr<Interne> interne);
    std::shared_ptr<Interne> interne_;
};

// `script` as it runs at the creation of each document: in the view's own frame
// only, and only for the pages' origin.
[[nodiscard]] std::string script_des_pages_seules(std::string_view script);

// The path of a request under the pages' origin ("/index.html"), without query
// or fragment; nothing for an address elsewhere.
[[nodiscard]] std::optional<std::string> chemin_sous_l_origine(std::string_view adresse);

// The header block of a page's response, one "Name: value" per line; nothing
// when a value would break a line (a header of its own smuggled in).
[[nodiscard]] std::optional<std::string> entetes_de_la_reponse(const PageServie& page);

} // namespace quillmoor::plateforme::systeme
