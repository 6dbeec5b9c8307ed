// The credential store's contract against the in-memory store.
#include "contrats/coffre.hpp"
#include "memoire/bureau_memoire.hpp"

namespace quillmoor::contrats {
namespace {

INSTANTIATE_TEST_SUITE_P(Memoire, ContratDuCoffre,
                         ::testing::Values(DosDuCoffre{"memoire",
                                                       [] { return std::make_unique<memoire::CoffreMemoire>(); }}),
                         nom_du_coffre);

} // namespace
} // namespace quillmoor::contrats
