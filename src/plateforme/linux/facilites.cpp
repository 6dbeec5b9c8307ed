#include "plateforme/linux/facilites.hpp"

#include "plateforme/linux/application_gtk.hpp"
#include "plateforme/linux/http_curl.hpp"

namespace quillmoor::plateforme::systeme {

Facilites creer_les_facilites(const Configuration& configuration)
{
    Facilites f;
    f.application = creer_application_gtk(configuration);
    f.http = creer_client_http();
    f.ouvreur = creer_ouvreur();
    return f;
}

} // namespace quillmoor::plateforme::systeme
