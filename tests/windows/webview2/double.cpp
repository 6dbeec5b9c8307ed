// The double's objects are written against the SDK's C layout of the interfaces
// (CINTERFACE): a table of functions per object, filled here only for what the
// back end uses. The other entries answer E_NOTIMPL: under the x64 calling
// convention the caller owns its arguments, so one function that takes none can
// stand for any method.
#define CINTERFACE
#define COBJMACROS
#include "windows/webview2/double.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace quillmoor::essais {
namespace {

HRESULT STDMETHODCALLTYPE non_implemente()
{
    return E_NOTIMPL;
}

// Every entry the double leaves empty answers E_NOTIMPL.
template <class Table> void completer(Table& table)
{
    using Entree = void (*)();
    // The walk below treats the table as an array of function pointers, which holds only if its
    // size is a whole number of them.
    static_assert(sizeof(Table) % sizeof(Entree) == 0);
    auto* entrees = reinterpret_cast<Entree*>(&table);
    for (std::size_t i = 0; i < sizeof(Table) / sizeof(Entree); ++i) {
        // Null is what marks an entry as empty, so a table must start zeroed, as the `{}` of its
        // declaration makes it.
        if (entrees[i] == nullptr) {
            entrees[i] = reinterpret_cast<Entree>(&non_implemente);
        }
    }
}

// The length is passed explicitly, so the text needs no terminator and the count includes none:
// the five bytes of "été" give three characters. Empty text is returned early because the
// conversion rejects a length of zero.
std::wstring large(std::string_view t)
{
    if (t.empty()) {
        return {};
    }
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), nullptr, 0);
    std::wstring s(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), s.data(), n);
    return s;
}

// Null and empty both give an empty string, so callers can pass optional arguments of the
// interfaces straight through.
std::string etroit(const wchar_t* t)
{
    if (t == nullptr || *t == 0) {
        return {};
    }
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, t, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, t, -1, s.data(), n, nullptr, nullptr);
    // A length of -1 makes the count include the terminator: for "ab", `n` is 3 and the string is
    // cut back to 2.
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

// A string the caller frees with CoTaskMemFree, as the engine gives them.
LPWSTR copie(std::string_view t)
{
    const std::wstring l = large(t);
    // One more character than the text, for the terminator that `c_str` supplies to the copy.
    auto* p = static_cast<LPWSTR>(::CoTaskMemAlloc((l.size() + 1) * sizeof(wchar_t)));
    std::memcpy(p, l.c_str(), (l.size() + 1) * sizeof(wchar_t));
    return p;
}

// Objects the double owns: their count is kept for form, the double frees them.
ULONG STDMETHODCALLTYPE reference(void*)
{
    // Constant and never zero, so no release ever looks like the last one. These objects live and
    // die with the double, whatever the back end does with its references.
    return 2;
}

// Nothing checks the cast: it holds only if `com` is the first member of `Objet` and the pointer
// really came from such an object.
template <class Objet> Objet* de(void* com)
{
    return reinterpret_cast<Objet*>(com);
}

// `IUnknown` is accepted for every object, as COM requires; `connues` lists the interfaces that
// the object's table can stand for.
bool demande_l_une_de(REFIID iid, std::initializer_list<const IID*> connues)
{
    return IsEqualIID(iid, IID_IUnknown) ||
           std::any_of(connues.begin(), connues.end(), [&](const IID* c) { return IsEqualIID(iid, *c); });
}

} // namespace

// The objects and the tables they point to are held by value, with pointers from one to the other,
// so this must not move once `construire` has run. The double keeps it behind a `unique_ptr`.
struct DoubleWebView2::Objets {
    // Each object's com comes first, so that its pointer is the object's.
    struct Environnement {
        ICoreWebView2Environment com;
        Objets* objets;
    } environnement{};
    struct Controleur {
        ICoreWebView2Controller2 com;
        Objets* objets;
    } controleur{};
    struct Vue {
        ICoreWebView2 com;
        Objets* objets;
    } vue{};
    struct Reglages {
        ICoreWebView2Settings3 com;
        Objets* objets;
    } reglages{};

    ICoreWebView2EnvironmentVtbl table_environnement{};
    ICoreWebView2Controller2Vtbl table_controleur{};
    ICoreWebView2Vtbl table_vue{};
    ICoreWebView2Settings3Vtbl table_reglages{};

    bool synchrone = false;
    int creations = 0;
    HWND fenetre = nullptr;
    // Set from the request for a controller until `donner` takes it out, and null the rest of the
    // time.
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* creation = nullptr;
    JournalDuDouble journal;
    // UTF-8, as given by the test. `get_Source` reads it; `Navigate` leaves it alone.
    std::string source;

    // One slot per event, null while nobody has subscribed. A second subscription to the same
    // event replaces the first.
    ICoreWebView2WebMessageReceivedEventHandler* message = nullptr;
    ICoreWebView2WebResourceRequestedEventHandler* requete = nullptr;
    ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
    ICoreWebView2NavigationStartingEventHandler* navigation_de_cadre = nullptr;
    ICoreWebView2NewWindowRequestedEventHandler* nouvelle_fenetre = nullptr;
    ICoreWebView2PermissionRequestedEventHandler* permission = nullptr;
    ICoreWebView2ContentLoadingEventHandler* chargement = nullptr;

    // A slot owns one reference to its handler, so the handler stays alive even if the back end
    // lets go of its own. The destructor gives back those still held.
    template <class Gestionnaire> static void garder(Gestionnaire*& place, Gestionnaire* g)
    {
        if (place != nullptr) {
            place->lpVtbl->Release(place);
        }
        place = g;
        if (g != nullptr) {
            g->lpVtbl->AddRef(g);
        }
    }

    void construire();
    void donner(HRESULT resultat);
};

// A response the back end makes through the environment; the test reads it back.
struct Reponse {
    ICoreWebView2WebResourceResponse com;
    // The first reference belongs to the caller of `CreateWebResourceResponse`; `put_Response`
    // takes another for the event.
    ULONG references = 1;
    ReponseDuDouble contenu;
};
// Reference counting is all that is needed here: the double reads `contenu` directly from the
// object, not through the interface.
ICoreWebView2WebResourceResponseVtbl table_de_la_reponse()
{
    ICoreWebView2WebResourceResponseVtbl t{};
    t.QueryInterface = [](ICoreWebView2WebResourceResponse* This, REFIID iid, void** p) -> HRESULT {
        if (!demande_l_une_de(iid, {&IID_ICoreWebView2WebResourceResponse})) {
            *p = nullptr;
            return E_NOINTERFACE;
        }
        *p = This;
        // Unlike the double's fixed objects, a response is really counted, so the reference handed
        // out here must be given back.
        de<Reponse>(This)->references++;
        return S_OK;
    };
    t.AddRef = [](ICoreWebView2WebResourceResponse* This) -> ULONG { return ++de<Reponse>(This)->references; };
    t.Release = [](ICoreWebView2WebResourceResponse* This) -> ULONG {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const ULONG reste = --de<Reponse>(This)->references;
        if (reste == 0) {
            delete de<Reponse>(This);
        }
        return reste;
    };
    completer(t);
    return t;
}
// All responses share one table, built at the first call and static so that it outlives each of
// them.
ICoreWebView2WebResourceResponseVtbl* table_des_reponses()
{
    static ICoreWebView2WebResourceResponseVtbl t = table_de_la_reponse();
    return &t;
}

// Table entries are plain function pointers, so the lambdas can capture nothing: each one finds
// its state through `This` and the `objets` pointer set here.
void DoubleWebView2::Objets::construire()
{
    environnement.objets = controleur.objets = vue.objets = reglages.objets = this;

    auto& e = table_environnement;
    // No reference is added on success, since the count of these objects is fixed. A refused
    // interface leaves the result null, as COM requires.
    e.QueryInterface = [](ICoreWebView2Environment* This, REFIID iid, void** p) -> HRESULT {
        *p = demande_l_une_de(iid, {&IID_ICoreWebView2Environment}) ? This : nullptr;
        return *p != nullptr ? S_OK : E_NOINTERFACE;
    };
    // The cast is possible because `reference` takes a single pointer, as `AddRef` and `Release`
    // do, and does not look at it.
    e.AddRef = reinterpret_cast<decltype(e.AddRef)>(&reference);
    e.Release = reinterpret_cast<decltype(e.Release)>(&reference);
    e.CreateCoreWebView2Controller = [](ICoreWebView2Environment* This, HWND parent,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) -> HRESULT {
        Objets* o = de<Environnement>(This)->objets;
        o->creations++;
        o->fenetre = parent;
        // Kept before the test of `synchrone`, because `donner` takes the handler from this slot.
        garder(o->creation, h);
        if (o->synchrone) {
            // The handler runs before this method has returned to the back end.
            o->donner(S_OK);
        }
        return S_OK;
    };
    e.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* contenu, int statut, LPCWSTR raison,
                                     LPCWSTR entetes, ICoreWebView2WebResourceResponse** r) -> HRESULT {
        // Freed by its own `Release` when the last reference goes, not by the double.
        auto* reponse = new Reponse{};
        reponse->com.lpVtbl = table_des_reponses();
        reponse->contenu.statut = statut;
        reponse->contenu.raison = etroit(raison);
        reponse->contenu.entetes = etroit(entetes);
        if (contenu != nullptr) {
            char morceau[4096];
            ULONG lus = 0;
            // Reading past the end of a stream can still count as success, so the number of bytes
            // read has to end the loop too. A body of 5000 bytes comes as 4096, then 904, then 0.
            while (SUCCEEDED(contenu->lpVtbl->Read(contenu, morceau, sizeof(morceau), &lus)) && lus > 0) {
                reponse->contenu.corps.append(morceau, lus);
            }
        }
        *r = &reponse->com;
        return S_OK;
    };
    completer(e);
    environnement.com.lpVtbl = &e;

    auto& c = table_controleur;
    // One object answers for both interfaces: the table of `ICoreWebView2Controller2` begins with
    // that of `ICoreWebView2Controller`.
    c.QueryInterface = [](ICoreWebView2Controller2* This, REFIID iid, void** p) -> HRESULT {
        *p = demande_l_une_de(iid, {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}) ? This : nullptr;
        return *p != nullptr ? S_OK : E_NOINTERFACE;
    };
    c.AddRef = reinterpret_cast<decltype(c.AddRef)>(&reference);
    c.Release = reinterpret_cast<decltype(c.Release)>(&reference);
    c.put_Bounds = [](ICoreWebView2Controller2* This, RECT r) -> HRESULT {
        de<Controleur>(This)->objets->journal.bornes = r;
        return S_OK;
    };
    c.put_IsVisible = [](ICoreWebView2Controller2* This, BOOL v) -> HRESULT {
        de<Controleur>(This)->objets->journal.visible = v != FALSE;
        return S_OK;
    };
    c.get_CoreWebView2 = [](ICoreWebView2Controller2* This, ICoreWebView2** v) -> HRESULT {
        *v = &de<Controleur>(This)->objets->vue.com;
        return S_OK;
    };
    // Only noted. The handlers stay subscribed, so a test can still raise events after the view
    // has closed.
    c.Close = [](ICoreWebView2Controller2* This) -> HRESULT {
        de<Controleur>(This)->objets->journal.fermee = true;
        return S_OK;
    };
    c.MoveFocus = [](ICoreWebView2Controller2* This, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
        de<Controleur>(This)->objets->journal.focus++;
        return S_OK;
    };
    // This entry belongs to the second version of the interface, while the completion handler
    // receives the first; the back end has to query for it.
    c.put_DefaultBackgroundColor = [](ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR couleur) -> HRESULT {
        de<Controleur>(This)->objets->journal.fond = couleur;
        return S_OK;
    };
    completer(c);
    controleur.com.lpVtbl = &c;

    auto& v = table_vue;
    v.QueryInterface = [](ICoreWebView2* This, REFIID iid, void** p) -> HRESULT {
        *p = demande_l_une_de(iid, {&IID_ICoreWebView2}) ? This : nullptr;
        return *p != nullptr ? S_OK : E_NOINTERFACE;
    };
    v.AddRef = reinterpret_cast<decltype(v.AddRef)>(&reference);
    v.Release = reinterpret_cast<decltype(v.Release)>(&reference);
    // The cast holds because the table of `ICoreWebView2Settings3` begins with that of
    // `ICoreWebView2Settings`.
    v.get_Settings = [](ICoreWebView2* This, ICoreWebView2Settings** r) -> HRESULT {
        *r = reinterpret_cast<ICoreWebView2Settings*>(&de<Vue>(This)->objets->reglages.com);
        return S_OK;
    };
    v.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2* This, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) -> HRESULT {
        de<Vue>(This)->objets->journal.scripts_du_document.push_back(etroit(script));
        if (h != nullptr) {
            // Completion is reported before the method returns, and with the same identifier for
            // every script.
            h->lpVtbl->Invoke(h, S_OK, L"1");
        }
        return S_OK;
    };
    // Only noted: neither a navigation event nor a loading event follows. A test raises them
    // itself with `naviguer` and `commencer_le_chargement`.
    v.Navigate = [](ICoreWebView2* This, LPCWSTR uri) -> HRESULT {
        de<Vue>(This)->objets->journal.navigations.push_back(etroit(uri));
        return S_OK;
    };
    v.ExecuteScript = [](ICoreWebView2* This, LPCWSTR script,
                         ICoreWebView2ExecuteScriptCompletedHandler* h) -> HRESULT {
        de<Vue>(This)->objets->journal.scripts_executes.push_back(etroit(script));
        if (h != nullptr) {
            // No script is run; "null" is the JSON the engine gives for a script without a result.
            h->lpVtbl->Invoke(h, S_OK, L"null");
        }
        return S_OK;
    };
    v.PostWebMessageAsJson = [](ICoreWebView2* This, LPCWSTR json) -> HRESULT {
        de<Vue>(This)->objets->journal.messages_postes.push_back(etroit(json));
        return S_OK;
    };
    v.get_Source = [](ICoreWebView2* This, LPWSTR* s) -> HRESULT {
        *s = copie(de<Vue>(This)->objets->source);
        return S_OK;
    };
    // The filter has no effect on `demander`, which raises the event for whatever address it is
    // given, and the resource context is ignored.
    v.AddWebResourceRequestedFilter = [](ICoreWebView2* This, LPCWSTR uri,
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT) -> HRESULT {
        de<Vue>(This)->objets->journal.filtres.push_back(etroit(uri));
        return S_OK;
    };
// A macro because a lambda without captures cannot be told at run time which slot to fill. Every
// token is 1, and the `remove_` methods are left to `completer`, so a handler stays in its slot
// until it is replaced or the double ends.
#define QUILLMOOR_ABONNEMENT(methode, champ, Type)                                                                     \
    v.methode = [](ICoreWebView2* This, Type* g, EventRegistrationToken* jeton) -> HRESULT {                           \
        garder(de<Vue>(This)->objets->champ, g);                                                                       \
        jeton->value = 1;                                                                                              \
        return S_OK;                                                                                                   \
    }
    QUILLMOOR_ABONNEMENT(add_WebMessageReceived, message, ICoreWebView2WebMessageReceivedEventHandler);
    QUILLMOOR_ABONNEMENT(add_WebResourceRequested, requete, ICoreWebView2WebResourceRequestedEventHandler);
    QUILLMOOR_ABONNEMENT(add_NavigationStarting, navigation, ICoreWebView2NavigationStartingEventHandler);
    // The same handler type as the line above but another slot, so that `naviguer` can raise
    // either event.
    QUILLMOOR_ABONNEMENT(add_FrameNavigationStarting, navigation_de_cadre, ICoreWebView2NavigationStartingEventHandler);
    QUILLMOOR_ABONNEMENT(add_NewWindowRequested, nouvelle_fenetre, ICoreWebView2NewWindowRequestedEventHandler);
    QUILLMOOR_ABONNEMENT(add_PermissionRequested, permission, ICoreWebView2PermissionRequestedEventHandler);
    QUILLMOOR_ABONNEMENT(add_ContentLoading, chargement, ICoreWebView2ContentLoadingEventHandler);
#undef QUILLMOOR_ABONNEMENT
    completer(v);
    vue.com.lpVtbl = &v;

    auto& r = table_reglages;
    // One object for the three versions of the settings, each of which extends the table of the
    // one before.
    r.QueryInterface = [](ICoreWebView2Settings3* This, REFIID iid, void** p) -> HRESULT {
        *p = demande_l_une_de(iid,
                              {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3})
                 ? This
                 : nullptr;
        return *p != nullptr ? S_OK : E_NOINTERFACE;
    };
    r.AddRef = reinterpret_cast<decltype(r.AddRef)>(&reference);
    r.Release = reinterpret_cast<decltype(r.Release)>(&reference);
// The name of the setting becomes its key in the journal, so `IsScriptEnabled` is looked up as
// "IsScriptEnabled". A setting that the back end never writes has no key.
#define QUILLMOOR_REGLAGE(nom)                                                                                         \
    r.put_##nom = [](ICoreWebView2Settings3* This, BOOL oui) -> HRESULT {                                              \
        de<Reglages>(This)->objets->journal.reglages[#nom] = oui != FALSE;                                             \
        return S_OK;                                                                                                   \
    }
    QUILLMOOR_REGLAGE(IsScriptEnabled);
    QUILLMOOR_REGLAGE(IsWebMessageEnabled);
    QUILLMOOR_REGLAGE(AreDefaultScriptDialogsEnabled);
    QUILLMOOR_REGLAGE(IsStatusBarEnabled);
    QUILLMOOR_REGLAGE(AreDevToolsEnabled);
    QUILLMOOR_REGLAGE(AreDefaultContextMenusEnabled);
    QUILLMOOR_REGLAGE(AreHostObjectsAllowed);
    QUILLMOOR_REGLAGE(IsZoomControlEnabled);
    QUILLMOOR_REGLAGE(IsBuiltInErrorPageEnabled);
    QUILLMOOR_REGLAGE(AreBrowserAcceleratorKeysEnabled);
#undef QUILLMOOR_REGLAGE
    // Reading a setting back, or writing one that is not listed above, therefore fails with
    // E_NOTIMPL.
    completer(r);
    reglages.com.lpVtbl = &r;
}

void DoubleWebView2::Objets::donner(HRESULT resultat)
{
    // Emptying the slot first moves its reference into `h`, so the handler may ask for another
    // controller while it runs without losing this one. It also lets each request be answered once
    // only.
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h = std::exchange(creation, nullptr);
    if (h == nullptr) {
        // Reached when nothing was requested, or when a synchronous creation has already been
        // answered.
        return;
    }
    // A failure comes with no controller. On success the pointer is passed as the first version of
    // the interface, whose entries open the table.
    h->lpVtbl->Invoke(h, resultat,
                      SUCCEEDED(resultat) ? reinterpret_cast<ICoreWebView2Controller*>(&controleur.com) : nullptr);
    // Only after the call: this may be the reference that keeps the handler alive while it runs.
    h->lpVtbl->Release(h);
}

DoubleWebView2::DoubleWebView2(bool synchrone) : objets_(std::make_unique<Objets>())
{
    objets_->synchrone = synchrone;
    // The tables and back pointers take the address of `*objets_`, so this waits until it is in
    // its final place.
    objets_->construire();
}

// Gives back the references that `garder` took; a handler whose creation never ended is released
// without being called. This happens before `objets_` is freed, so a handler that drops interfaces
// of the double on its way out still finds their tables.
DoubleWebView2::~DoubleWebView2()
{
    auto& o = *objets_;
    // Each handler's table opens with the three methods of `IUnknown`, which makes these casts
    // enough to reach `Release`.
    for (IUnknown* g :
         {reinterpret_cast<IUnknown*>(o.creation), reinterpret_cast<IUnknown*>(o.message),
          reinterpret_cast<IUnknown*>(o.requete), reinterpret_cast<IUnknown*>(o.navigation),
          reinterpret_cast<IUnknown*>(o.navigation_de_cadre), reinterpret_cast<IUnknown*>(o.nouvelle_fenetre),
          reinterpret_cast<IUnknown*>(o.permission), reinterpret_cast<IUnknown*>(o.chargement)}) {
        if (g != nullptr) {
            g->lpVtbl->Release(g);
        }
    }
}

// The pointer is lent: it is good for as long as the double lives, and no reference needs to be
// given back.
ICoreWebView2Environment* DoubleWebView2::environnement()
{
    return &objets_->environnement.com;
}

int DoubleWebView2::creations_demandees() const
{
    return objets_->creations;
}

HWND DoubleWebView2::fenetre_de_la_vue() const
{
    return objets_->fenetre;
}

void DoubleWebView2::finir_la_creation(HRESULT resultat)
{
    objets_->donner(resultat);
}

JournalDuDouble& DoubleWebView2::journal()
{
    return objets_->journal;
}

// Changes only what the view reads as its address; no event is raised.
void DoubleWebView2::fixer_la_source(std::string_view source)
{
    objets_->source = source;
}

namespace {

// The event arguments live on the stack of the call that raises the event, as
// long as the engine's own do: the back end keeps none of them.
struct ArgumentsDuMessage {
    ICoreWebView2WebMessageReceivedEventArgs com;
    std::string source;
    std::string json;
};

struct ArgumentsDeLaRequete {
    ICoreWebView2WebResourceRequestedEventArgs com;
    // A separate object with its own `com` in front, because the back end reaches the request
    // through an interface of its own.
    struct Requete {
        ICoreWebView2WebResourceRequest com;
        std::string uri;
    } requete;
    // Holds a reference once the back end has set it; `demander` gives it back.
    ICoreWebView2WebResourceResponse* reponse = nullptr;
};

struct ArgumentsDeNavigation {
    ICoreWebView2NavigationStartingEventArgs com;
    std::string uri;
    BOOL geste = FALSE;
    // Stays FALSE unless the back end cancels, so a navigation nobody objects to goes on.
    BOOL annulee = FALSE;
};

struct ArgumentsDeFenetre {
    ICoreWebView2NewWindowRequestedEventArgs com;
    std::string uri;
    BOOL geste = FALSE;
    BOOL traitee = FALSE;
};

struct ArgumentsDePermission {
    ICoreWebView2PermissionRequestedEventArgs com;
    COREWEBVIEW2_PERMISSION_KIND sorte{};
    COREWEBVIEW2_PERMISSION_STATE etat = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

struct ArgumentsDeChargement {
    ICoreWebView2ContentLoadingEventArgs com;
};

// The part common to all event arguments, with no other interface to query for. The remaining
// entries are still null on return: the caller sets its own, then calls `completer`.
template <class Table> Table table_de_base()
{
    Table t{};
    // The `auto*` lets this one lambda convert to the entry of whichever table is being built,
    // although each has its own type for `This`.
    t.QueryInterface = [](auto*, REFIID, void** p) -> HRESULT {
        *p = nullptr;
        return E_NOINTERFACE;
    };
    t.AddRef = reinterpret_cast<decltype(t.AddRef)>(&reference);
    t.Release = reinterpret_cast<decltype(t.Release)>(&reference);
    return t;
}

} // namespace

void DoubleWebView2::poster_un_message(std::string_view source, std::string_view json)
{
    // Built at the first call and shared by the later ones, which is possible because what differs
    // between messages lies in the arguments and not in the table.
    static ICoreWebView2WebMessageReceivedEventArgsVtbl t = [] {
        auto u = table_de_base<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
        u.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* This, LPWSTR* s) -> HRESULT {
            *s = copie(de<ArgumentsDuMessage>(This)->source);
            return S_OK;
        };
        u.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* This, LPWSTR* s) -> HRESULT {
            *s = copie(de<ArgumentsDuMessage>(This)->json);
            return S_OK;
        };
        // Fails for every message, even one posted as a plain string, so the back end has to read
        // the JSON form.
        u.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* s) -> HRESULT {
            *s = nullptr;
            return E_INVALIDARG;
        };
        completer(u);
        return u;
    }();
    ArgumentsDuMessage a{{&t}, std::string(source), std::string(json)};
    // With no subscriber the message is lost without a sign. Otherwise the handler has finished
    // when `Invoke` returns, and `a` can go.
    if (auto* g = objets_->message; g != nullptr) {
        g->lpVtbl->Invoke(g, &objets_->vue.com, &a.com);
    }
}

std::optional<ReponseDuDouble> DoubleWebView2::demander(std::string_view uri)
{
    static ICoreWebView2WebResourceRequestVtbl tr = [] {
        auto u = table_de_base<ICoreWebView2WebResourceRequestVtbl>();
        u.get_Uri = [](ICoreWebView2WebResourceRequest* This, LPWSTR* s) -> HRESULT {
            *s = copie(de<ArgumentsDeLaRequete::Requete>(This)->uri);
            return S_OK;
        };
        completer(u);
        return u;
    }();
    static ICoreWebView2WebResourceRequestedEventArgsVtbl t = [] {
        auto u = table_de_base<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
        u.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* This,
                           ICoreWebView2WebResourceRequest** r) -> HRESULT {
            *r = &de<ArgumentsDeLaRequete>(This)->requete.com;
            return S_OK;
        };
        u.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* This,
                            ICoreWebView2WebResourceResponse* r) -> HRESULT {
            auto* a = de<ArgumentsDeLaRequete>(This);
            // The new response is retained before the old one is released, so setting the same one
            // twice does not destroy it.
            r->lpVtbl->AddRef(r);
            if (a->reponse != nullptr) {
                a->reponse->lpVtbl->Release(a->reponse);
            }
            a->reponse = r;
            return S_OK;
        };
        completer(u);
        return u;
    }();
    // The inner braces follow the layout: the event's table, then the request with its own table
    // and address, then no response yet.
    ArgumentsDeLaRequete a{{&t}, {{&tr}, std::string(uri)}, nullptr};
    if (auto* g = objets_->requete; g != nullptr) {
        g->lpVtbl->Invoke(g, &objets_->vue.com, &a.com);
    }
    // No response set, or nobody subscribed: the real engine would fetch the address itself.
    if (a.reponse == nullptr) {
        return std::nullopt;
    }
    // Copied out before the release, which may delete the response. The cast relies on the
    // response having been made by this double's environment.
    ReponseDuDouble r = de<Reponse>(a.reponse)->contenu;
    a.reponse->lpVtbl->Release(a.reponse);
    return r;
}

bool DoubleWebView2::naviguer(std::string_view uri, bool geste, bool dans_un_cadre)
{
    static ICoreWebView2NavigationStartingEventArgsVtbl t = [] {
        auto u = table_de_base<ICoreWebView2NavigationStartingEventArgsVtbl>();
        u.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* This, LPWSTR* s) -> HRESULT {
            *s = copie(de<ArgumentsDeNavigation>(This)->uri);
            return S_OK;
        };
        u.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* This, BOOL* g) -> HRESULT {
            *g = de<ArgumentsDeNavigation>(This)->geste;
            return S_OK;
        };
        u.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* This, BOOL c) -> HRESULT {
            de<ArgumentsDeNavigation>(This)->annulee = c;
            return S_OK;
        };
        completer(u);
        return u;
    }();
    ArgumentsDeNavigation a{{&t}, std::string(uri), geste ? TRUE : FALSE, FALSE};
    // The view and its frames have separate subscriptions; the flag picks the one to call, and
    // with neither subscribed the navigation goes on.
    if (auto* g = dans_un_cadre ? objets_->navigation_de_cadre : objets_->navigation; g != nullptr) {
        g->lpVtbl->Invoke(g, &objets_->vue.com, &a.com);
    }
    return a.annulee == FALSE;
}

bool DoubleWebView2::nouvelle_fenetre(std::string_view uri, bool geste)
{
    static ICoreWebView2NewWindowRequestedEventArgsVtbl t = [] {
        auto u = table_de_base<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
        u.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* This, LPWSTR* s) -> HRESULT {
            *s = copie(de<ArgumentsDeFenetre>(This)->uri);
            return S_OK;
        };
        u.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* This, BOOL* g) -> HRESULT {
            *g = de<ArgumentsDeFenetre>(This)->geste;
            return S_OK;
        };
        u.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* This, BOOL h) -> HRESULT {
            de<ArgumentsDeFenetre>(This)->traitee = h;
            return S_OK;
        };
        completer(u);
        return u;
    }();
    ArgumentsDeFenetre a{{&t}, std::string(uri), geste ? TRUE : FALSE, FALSE};
    if (auto* g = objets_->nouvelle_fenetre; g != nullptr) {
        g->lpVtbl->Invoke(g, &objets_->vue.com, &a.com);
    }
    // True when the back end took charge of the request. The opposite sense to `naviguer`, where
    // true means that nothing stopped it.
    return a.traitee != FALSE;
}

COREWEBVIEW2_PERMISSION_STATE DoubleWebView2::permission(COREWEBVIEW2_PERMISSION_KIND sorte)
{
    static ICoreWebView2PermissionRequestedEventArgsVtbl t = [] {
        auto u = table_de_base<ICoreWebView2PermissionRequestedEventArgsVtbl>();
        u.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs* This,
                                  COREWEBVIEW2_PERMISSION_KIND* k) -> HRESULT {
            *k = de<ArgumentsDePermission>(This)->sorte;
            return S_OK;
        };
        u.put_State = [](ICoreWebView2PermissionRequestedEventArgs* This, COREWEBVIEW2_PERMISSION_STATE e) -> HRESULT {
            de<ArgumentsDePermission>(This)->etat = e;
            return S_OK;
        };
        completer(u);
        return u;
    }();
    // Starting from the default state shows whether the back end answered: if it sets nothing,
    // DEFAULT comes back and not a refusal.
    ArgumentsDePermission a{{&t}, sorte, COREWEBVIEW2_PERMISSION_STATE_DEFAULT};
    if (auto* g = objets_->permission; g != nullptr) {
        g->lpVtbl->Invoke(g, &objets_->vue.com, &a.com);
    }
    return a.etat;
}

// The event itself carries nothing, as every getter of its arguments answers E_NOTIMPL. The back
// end learns the page from the view's source, so a test calls `fixer_la_source` first.
void DoubleWebView2::commencer_le_chargement()
{
    static ICoreWebView2ContentLoadingEventArgsVtbl t = [] {
        auto u = table_de_base<ICoreWebView2ContentLoadingEventArgsVtbl>();
        completer(u);
        return u;
    }();
    ArgumentsDeChargement a{{&t}};
    if (auto* g = objets_->chargement; g != nullptr) {
        g->lpVtbl->Invoke(g, &objets_->vue.com, &a.com);
    }
}

} // namespace quillmoor::essais
