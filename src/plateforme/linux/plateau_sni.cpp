/*
 * Shows a tray icon by exporting a StatusNotifierItem object and a dbusmenu tree on the session
 * bus, then registering the item with the watcher. Creation checks the texts, exports the object
 * and menu, and then asks for a bus name and watches for the watcher; registration goes out once
 * both have been reported. Hosts read the properties and call methods through GLib callbacks,
 * which receive the tray object as raw data and run its click and menu handlers. Those callbacks
 * arrive through the GLib main context of the creating thread, so nothing registers until that
 * loop runs.
 */
#include "plateforme/linux/plateau_sni.hpp"

#include "commun/diagnostic.hpp"
#include "commun/utf8.hpp"
#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/glib_ptr.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillmoor::plateforme::systeme {
namespace {

constexpr const char* chemin_de_l_element = "/StatusNotifierItem";
// Used twice, for the menu server and for the Menu property: hosts find the menu only if both
// agree.
constexpr const char* chemin_du_menu = "/MenuBar";
constexpr const char* nom_du_veilleur = "org.kde.StatusNotifierWatcher";
constexpr const char* chemin_du_veilleur = "/StatusNotifierWatcher";
// Key under which each menu item carries its own identifier, written by installer_le_menu and read
// back by element_active.
constexpr const char* cle_de_l_identifiant = "quillmoor-identifiant";

// Names and types here are a contract with the callbacks: sur_une_propriete must return a value of
// the declared type for each property, and changer_la_bulle emits signals listed here.
constexpr const char* introspection = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// One image of the icon, as the protocol wants it: ARGB32 in network byte order.
struct Image {
    gint32 largeur = 0;
    gint32 hauteur = 0;
    // Rows follow each other without padding, so the size is largeur * hauteur * 4 bytes.
    std::vector<std::uint8_t> argb;
};

// Copies the pixels into plain vectors, so the result does not depend on the pixbufs afterwards.
std::vector<Image> en_argb(const Icones& icones)
{
    std::vector<Image> images;
    for (const auto& icone : icones) {
        GdkPixbuf* p = icone.get();
        // The loop below reads one byte per channel in RGB order; other layouts are left out, so
        // the result may be shorter than the input, or empty.
        if (gdk_pixbuf_get_bits_per_sample(p) != 8 || gdk_pixbuf_get_colorspace(p) != GDK_COLORSPACE_RGB) {
            continue;
        }
        const int largeur = gdk_pixbuf_get_width(p);
        const int hauteur = gdk_pixbuf_get_height(p);
        const int canaux = gdk_pixbuf_get_n_channels(p);
        const bool alpha = gdk_pixbuf_get_has_alpha(p) != 0;
        // Rows may be padded: a 5-pixel RGB row holds 15 bytes but can have a stride of 16, and
        // row 1 then starts at byte 16, not 15.
        const int pas = gdk_pixbuf_get_rowstride(p);
        const guint8* pixels = gdk_pixbuf_read_pixels(p);
        Image image{largeur, hauteur, {}};
        // The factors are widened before multiplying, so the product is not computed in int.
        image.argb.reserve(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur) * 4U);
        for (int y = 0; y < hauteur; ++y) {
            const guint8* ligne = pixels + static_cast<std::ptrdiff_t>(y) * pas;
            for (int x = 0; x < largeur; ++x) {
                const guint8* px = ligne + static_cast<std::ptrdiff_t>(x) * canaux;
                // Alpha moves from last to first, and an image without alpha becomes opaque: RGB
                // 10, 20, 30 gives the bytes 255, 10, 20, 30. Writing byte by byte gives network
                // order whatever the machine's endianness.
                image.argb.insert(image.argb.end(), {alpha ? px[3] : guint8{0xFF}, px[0], px[1], px[2]});
            }
        }
        images.push_back(std::move(image));
    }
    return images;
}

GVariant* variant_des_images(const std::vector<Image>& images)
{
    GVariantBuilder b;
    // The full type is given up front so that an empty list still ends as a valid empty array; a
    // builder opened with an indefinite type could not be closed without a child.
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& image : images) {
        // The array copies the bytes, and the "@ay" below takes over its floating reference, so
        // there is nothing to release here.
        GVariant* octets = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.argb.data(), image.argb.size(), 1);
        g_variant_builder_add(&b, "(ii@ay)", image.largeur, image.hauteur, octets);
    }
    return g_variant_builder_end(&b);
}

// D-Bus strings are UTF-8: GLib would refuse any other text on its way out, so
// it is refused here, before anything changes.
constexpr const char* hors_utf8 = "texte invalide : pas de l'UTF-8";

// Separators are passed over because their text is never exported. Positions in the message count
// from 1: a bad text at index 2 is reported as element 3.
Resultat<void> valider_le_menu(const MenuDuPlateau& menu)
{
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (menu[i].genre == ElementDeMenu::Genre::texte && !est_de_l_utf8(menu[i].texte)) {
            return Echec(fmt::format("element {} : {}", i + 1, hors_utf8));
        }
    }
    return {};
}

// dbusmenu reads "_" as the mark of an access key; "__" shows one underscore.
std::string libelle_dbusmenu(std::string_view texte)
{
    // Going byte by byte is enough in UTF-8, where the underscore's byte never occurs inside a
    // longer character.
    std::string libelle;
    for (const char c : texte) {
        libelle += c;
        if (c == '_') {
            libelle += '_';
        }
    }
    return libelle;
}

// Uses nothing of the tray object, which may be gone by the time the reply comes.
void apres_l_enregistrement(GObject* source, GAsyncResult* resultat, gpointer)
{
    GError* brute = nullptr;
    GVariant* reponse = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), resultat, &brute);
    if (reponse != nullptr) {
        g_variant_unref(reponse);
        return;
    }
    ErreurPtr erreur(brute);
    // The destructor cancels a pending registration; that is a normal end and is not logged.
    if (g_error_matches(erreur.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return;
    }
    // The icon stays exported: the next watcher to appear gets it.
    diagnostic_au_journal("plateau", fmt::format("enregistrement aupres du StatusNotifierWatcher impossible : {}",
                                                 texte_d_erreur(erreur.release(), "?")));
}

class PlateauSni final : public Plateau {
public:
    PlateauSni(std::string identifiant_d_application, const Icones& images)
        : id_app_(std::move(identifiant_d_application)), images_(en_argb(images))
    {
    }
    // GLib holds this object's address as callback data, so it must stay where it was built;
    // deleting the copies also rules out moves.
    PlateauSni(const PlateauSni&) = delete;
    PlateauSni& operator=(const PlateauSni&) = delete;

    ~PlateauSni() override
    {
        // Ends a registration still waiting for its reply.
        if (annulation_) {
            g_cancellable_cancel(annulation_.get());
        }
        // The watch, the name and the exported object all call back with this object as data, so
        // they are withdrawn here, while the members, bus_ included, still exist. A zero id means
        // that step was never reached.
        if (veille_ != 0) {
            g_bus_unwatch_name(veille_);
        }
        if (nom_ != 0) {
            g_bus_unown_name(nom_);
        }
        if (objet_ != 0) {
            g_dbus_connection_unregister_object(bus_.get(), objet_);
        }
    }

    // A refusal at any step leaves icone_ empty, so existe stays false and the call can be made
    // again.
    Resultat<void> creer(IconeDuPlateau icone) override
    {
        if (icone_) {
            return Echec("une seule icone de plateau par processus");
        }
        if (!est_de_l_utf8(icone.bulle)) {
            return Echec(fmt::format("icone du plateau impossible : bulle : {}", hors_utf8));
        }
        if (auto menu = valider_le_menu(icone.menu); !menu) {
            return Echec(fmt::format("icone du plateau impossible : menu : {}", menu.error()));
        }
        // One error pointer serves the three GLib calls below: each failure returns at once, so it
        // is still null, as GLib requires, when the next call starts.
        GError* brute = nullptr;
        bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &brute));
        if (!bus_) {
            return Echec(fmt::format("bus de session indisponible : {}", texte_d_erreur(brute, "?")));
        }
        noeud_.reset(g_dbus_node_info_new_for_xml(introspection, &brute));
        if (!noeud_) {
            return Echec(fmt::format("description D-Bus de l'icone invalide : {}", texte_d_erreur(brute, "?")));
        }
        // Stored before the export because the property and click callbacks read it.
        icone_ = std::move(icone);

        // The server must exist before installer_le_menu, which sets the tree on it.
        serveur_.reset(dbusmenu_server_new(chemin_du_menu));
        installer_le_menu(icone_->menu);

        // The null entry is the property setter; the introspection declares read access only.
        static const GDBusInterfaceVTable table{sur_un_appel, sur_une_propriete, nullptr, {}};
        objet_ = g_dbus_connection_register_object(bus_.get(), chemin_de_l_element, noeud_->interfaces[0], &table, this,
                                                   nullptr, &brute);
        // Undoes what was stored above; otherwise the next attempt would be refused as a second
        // icon.
        if (objet_ == 0) {
            icone_.reset();
            serveur_.reset();
            return Echec(fmt::format("icone de plateau non exportee : {}", texte_d_erreur(brute, "?")));
        }
        // Must be there before the name and watcher callbacks, which lead to s_enregistrer and its
        // use of it.
        annulation_.reset(g_cancellable_new());
        // The process id makes the name distinct per process, and the final 1 can be fixed since
        // there is one icon: process 4321 owns org.kde.StatusNotifierItem-4321-1.
        nom_de_bus_ = fmt::format("org.kde.StatusNotifierItem-{}-1", static_cast<long>(getpid()));
        // This request and the watch below are answered later and in no set order; each answer
        // tries the registration, and the one that completes the pair sends it.
        nom_ = g_bus_own_name_on_connection(bus_.get(), nom_de_bus_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nom_acquis,
                                            nom_perdu, this, nullptr);
        veille_ = g_bus_watch_name_on_connection(bus_.get(), nom_du_veilleur, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 veilleur_apparu, veilleur_parti, this, nullptr);
        return {};
    }

    // False for any identifier until creer has stored an icon.
    bool existe(std::string_view identifiant) const override { return icone_ && icone_->identifiant == identifiant; }

    Resultat<void> remplacer_le_menu(std::string_view identifiant, MenuDuPlateau menu) override
    {
        if (!existe(identifiant)) {
            return Echec(fmt::format("icone de plateau introuvable : {}", identifiant));
        }
        // The same menu again (the page says its language at each start) leaves
        // the exported one alone: a panel holds its items by id, and a click on
        // an id just replaced would be lost.
        if (icone_->menu == menu) {
            return {};
        }
        // Checked before the move, so a refused menu leaves both the stored and the exported one
        // as they were.
        if (auto valide = valider_le_menu(menu); !valide) {
            return Echec(fmt::format("menu du plateau impossible : {}", valide.error()));
        }
        icone_->menu = std::move(menu);
        installer_le_menu(icone_->menu);
        return {};
    }

    // The same text serves as Title and as the heading of ToolTip, hence the two signals below.
    Resultat<void> changer_la_bulle(std::string_view identifiant, std::string bulle) override
    {
        if (!existe(identifiant)) {
            return Echec(fmt::format("icone de plateau introuvable : {}", identifiant));
        }
        if (!est_de_l_utf8(bulle)) {
            return Echec(fmt::format("bulle : {}", hors_utf8));
        }
        icone_->bulle = std::move(bulle);
        // Panels read the properties again when told; a failed signal leaves
        // them the old text until their next read.
        for (const char* signal : {"NewTitle", "NewToolTip"}) {
            (void)g_dbus_connection_emit_signal(bus_.get(), nullptr, chemin_de_l_element, "org.kde.StatusNotifierItem",
                                                signal, nullptr, nullptr);
        }
        return {};
    }
    // Stays false after creer until the main loop has delivered the watcher's appearance.
    bool hote_present() const override { return veilleur_present_; }
    // Replaces any earlier handler and does not call it with the present state, which hote_present
    // gives.
    void suivre_l_hote(std::function<void(bool)> changement) override { changement_d_hote_ = std::move(changement); }

private:
    void noter_le_veilleur(bool present)
    {
        // Only changes are passed on. GLib also reports an absent name when the watch starts; that
        // equals the initial false and stays silent.
        if (present == veilleur_present_) {
            return;
        }
        veilleur_present_ = present;
        if (changement_d_hote_) {
            auto rappel = changement_d_hote_; // the handler may replace it
            rappel(present);
        }
    }

    // Builds a whole new tree each time instead of editing the exported one. Local references are
    // dropped as the pointers go out of scope; the tree lives on through those taken by the parent
    // and the server.
    void installer_le_menu(const MenuDuPlateau& menu)
    {
        ObjetPtr<DbusmenuMenuitem> racine(dbusmenu_menuitem_new());
        for (const auto& element : menu) {
            ObjetPtr<DbusmenuMenuitem> item(dbusmenu_menuitem_new());
            if (element.genre == ElementDeMenu::Genre::separateur) {
                dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                               DBUSMENU_CLIENT_TYPES_SEPARATOR);
            } else {
                dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                               libelle_dbusmenu(element.texte).c_str());
                // The item owns this copy and frees it with itself, so it does not rely on the
                // strings of icone_->menu, which a later menu replaces.
                g_object_set_data_full(G_OBJECT(item.get()), cle_de_l_identifiant,
                                       g_strdup(element.identifiant.c_str()), g_free);
                g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(element_active), this);
            }
            dbusmenu_menuitem_child_append(racine.get(), item.get());
        }
        // The server keeps the new tree and drops the old one, whose items go with it.
        dbusmenu_server_set_root(serveur_.get(), racine.get());
    }

    // Called from both nom_acquis and veilleur_apparu, because the watcher is given the bus name
    // and must exist to receive it. With the name acquired first and no watcher, nothing is sent;
    // the watcher's arrival then sends it, and so does each later one.
    void s_enregistrer()
    {
        if (!nom_acquis_ || !veilleur_present_) {
            return;
        }
        // The reply callback gets null as data, not this object, so a late reply cannot reach a
        // destroyed tray.
        g_dbus_connection_call(bus_.get(), nom_du_veilleur, chemin_du_veilleur, nom_du_veilleur,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", nom_de_bus_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, annulation_.get(), apres_l_enregistrement, nullptr);
    }

    static void element_active(DbusmenuMenuitem* item, guint, gpointer donnees)
    {
        auto* p = static_cast<PlateauSni*>(donnees);
        const auto* identifiant = static_cast<const char*>(g_object_get_data(G_OBJECT(item), cle_de_l_identifiant));
        // The handler is optional, and an item without a stored identifier has nothing to report.
        if (p->icone_ && p->icone_->element_choisi && identifiant != nullptr) {
            p->icone_->element_choisi(identifiant);
        }
    }

    static void nom_acquis(GDBusConnection*, const gchar*, gpointer donnees)
    {
        auto* p = static_cast<PlateauSni*>(donnees);
        p->nom_acquis_ = true;
        p->s_enregistrer();
    }

    // GLib calls this also when the name could not be obtained in the first place. Until
    // nom_acquis runs again, a new watcher triggers no registration.
    static void nom_perdu(GDBusConnection*, const gchar* nom, gpointer donnees)
    {
        auto* p = static_cast<PlateauSni*>(donnees);
        p->nom_acquis_ = false;
        diagnostic_au_journal("plateau", fmt::format("nom {} perdu sur le bus de session", nom));
    }

    static void veilleur_apparu(GDBusConnection*, const gchar*, const gchar*, gpointer donnees)
    {
        auto* p = static_cast<PlateauSni*>(donnees);
        // Noted first: s_enregistrer returns early unless veilleur_present_ is set.
        p->noter_le_veilleur(true);
        p->s_enregistrer();
    }

    static void veilleur_parti(GDBusConnection*, const gchar*, gpointer donnees)
    {
        static_cast<PlateauSni*>(donnees)->noter_le_veilleur(false);
    }

    // GLib has already matched the method and its argument types against the introspection data,
    // and the arguments themselves are not needed here.
    static void sur_un_appel(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode,
                             GVariant*, GDBusMethodInvocation* invocation, gpointer donnees)
    {
        auto* p = static_cast<PlateauSni*>(donnees);
        // Answer first: the handler may take a while (a quit request, a window shown).
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Activate is the primary (left) click; the hosts open the exported menu
        // themselves on the right button, and the other clicks do nothing here.
        if (g_strcmp0(methode, "Activate") == 0 && p->icone_ && p->icone_->clic_gauche) {
            p->icone_->clic_gauche();
        }
    }

    // Returns a new floating value, which GLib takes over; a null return must come with the error
    // set.
    static GVariant* sur_une_propriete(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* propriete, GError** erreur, gpointer donnees)
    {
        auto* p = static_cast<PlateauSni*>(donnees);
        const std::string_view nom(propriete);
        // Both branches name existing strings, so this refers to one of them without a copy; with
        // no icon stored, the application id stands in.
        const std::string& bulle = p->icone_ ? p->icone_->bulle : p->id_app_;
        if (nom == "Category") {
            return g_variant_new_string("ApplicationStatus");
        }
        if (nom == "Id") {
            return g_variant_new_string(p->id_app_.c_str());
        }
        if (nom == "Title") {
            return g_variant_new_string(bulle.c_str());
        }
        if (nom == "Status") {
            return g_variant_new_string("Active");
        }
        if (nom == "WindowId") {
            return g_variant_new_int32(0);
        }
        if (nom == "IconPixmap") {
            return variant_des_images(p->images_);
        }
        if (nom == "OverlayIconPixmap" || nom == "AttentionIconPixmap") {
            return variant_des_images({});
        }
        if (nom == "IconThemePath" || nom == "IconName" || nom == "OverlayIconName" || nom == "AttentionIconName" ||
            nom == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        if (nom == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", variant_des_images({}), bulle.c_str(), "");
        }
        // False tells hosts that a primary click should call Activate instead of opening the menu.
        if (nom == "ItemIsMenu") {
            return g_variant_new_boolean(FALSE);
        }
        if (nom == "Menu") {
            return g_variant_new_object_path(chemin_du_menu);
        }
        // Each property of the introspection text has a branch above, so this is reached only if
        // one is declared there without a branch here.
        g_set_error(erreur, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "propriete inconnue : %s", propriete);
        return nullptr;
    }

    std::string id_app_;
    std::vector<Image> images_;
    // Empty until creer stores an icon; the other methods use that as their test for existence.
    std::optional<IconeDuPlateau> icone_;
    ObjetPtr<GDBusConnection> bus_;
    NoeudPtr noeud_;
    ObjetPtr<DbusmenuServer> serveur_;
    ObjetPtr<GCancellable> annulation_;
    std::string nom_de_bus_;
    // Zero means not held for these three ids, and the destructor relies on it.
    guint objet_ = 0;
    guint nom_ = 0;
    guint veille_ = 0;
    // This flag and the next follow the bus callbacks, and both must be true for a registration to
    // be sent.
    bool nom_acquis_ = false;
    bool veilleur_present_ = false;
    std::function<void(bool)> changement_d_hote_;
};

} // namespace

// Only the images are converted at this point; the bus is first contacted in creer.
std::unique_ptr<Plateau> creer_plateau_sni(std::string identifiant_d_application, const Icones& images)
{
    return std::make_unique<PlateauSni>(std::move(identifiant_d_application), images);
}

} // namespace quillmoor::plateforme::systeme
