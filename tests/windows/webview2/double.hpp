#pragma once

// A test double of the WebView2 engine: its environment, controller, view and
// settings are COM objects of our own, built on the SDK's own interfaces, that
// record what the back end asks of them and raise the engine's events on demand.
// No engine runs: everything happens on the calling thread, when the test says.
#include <windows.h>

#include <WebView2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::essais {

struct ReponseDuDouble {
    int statut = 0;
    std::string raison;
    std::string entetes;
    std::string corps;
};

// What the back end did to the engine, in UTF-8.
struct JournalDuDouble {
    std::vector<std::string> scripts_du_document;
    std::vector<std::string> navigations;      // Navigate
    std::vector<std::string> scripts_executes; // ExecuteScript
    std::vector<std::string> messages_postes;  // PostWebMessageAsJson
    std::vector<std::string> filtres;          // AddWebResourceRequestedFilter
    std::map<std::string, bool> reglages;      // "IsWebMessageEnabled", "AreBrowserAcceleratorKeysEnabled", …
    std::optional<COREWEBVIEW2_COLOR> fond;
    RECT bornes{};
    bool visible = false;
    bool fermee = false;
    int focus = 0;
};

class DoubleWebView2 {
public:
    // `synchrone`: the controller is given within CreateCoreWebView2Controller
    // itself; otherwise only when `finir_la_creation` is called.
    explicit DoubleWebView2(bool synchrone = false);
    ~DoubleWebView2();
    DoubleWebView2(const DoubleWebView2&) = delete;
    DoubleWebView2& operator=(const DoubleWebView2&) = delete;

    [[nodiscard]] ICoreWebView2Environment* environnement();
    [[nodiscard]] int creations_demandees() const;
    [[nodiscard]] HWND fenetre_de_la_vue() const;
    // Hands the back end its controller (or this failure).
    void finir_la_creation(HRESULT resultat = S_OK);

    [[nodiscard]] JournalDuDouble& journal();
    // The address the view shows (get_Source).
    void fixer_la_source(std::string_view source);

    // The engine's events. Each answers what the back end decided.
    void poster_un_message(std::string_view source, std::string_view json);
    [[nodiscard]] std::optional<ReponseDuDouble> demander(std::string_view uri);
    [[nodiscard]] bool naviguer(std::string_view uri, bool geste, bool dans_un_cadre = false); // false: cancelled
    [[nodiscard]] bool nouvelle_fenetre(std::string_view uri, bool geste);                     // true: handled
    [[nodiscard]] COREWEBVIEW2_PERMISSION_STATE permission(COREWEBVIEW2_PERMISSION_KIND sorte);
    void commencer_le_chargement(); // ContentLoading, for the current source

    struct Objets;

private:
    std::unique_ptr<Objets> objets_;
};

} // namespace quillmoor::essais
