#pragma once

// What every back end's event loop does alike with work other threads confide
// to it. The loop runs only inside an application: the cases take the windows'
// benches (delayed work is the windows contract's).
#include "contrats/fenetres.hpp"

namespace quillmoor::contrats {

class ContratDeLaBoucle : public ContratDesFenetres {};

} // namespace quillmoor::contrats
