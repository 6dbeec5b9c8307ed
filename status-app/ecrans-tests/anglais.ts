// Every English text the pages can show, as the screens hold them once their
// scripts have arrived: the first screen's table and each screen's own.

import { ANGLAIS as DU_PREMIER_ECRAN } from '../src/commun/anglais';
import { ANGLAIS_DE_LA_FICHE } from '../src/ecrans/anglais-de-la-fiche';
import { ANGLAIS_DE_LA_LISTE } from '../src/ecrans/anglais-de-la-liste';
import { ANGLAIS_DE_LA_PORTE } from '../src/ecrans/anglais-de-la-porte';
import { ANGLAIS_DES_REGLAGES } from '../src/ecrans/anglais-des-reglages';
import { ANGLAIS_DES_SUPERPOSITIONS } from '../src/ecrans/anglais-des-superpositions';
import { ANGLAIS_DU_TABLEAU } from '../src/ecrans/anglais-du-tableau';

export const ANGLAIS: Record<string, string> = {
  ...DU_PREMIER_ECRAN,
  ...ANGLAIS_DE_LA_FICHE,
  ...ANGLAIS_DE_LA_LISTE,
  ...ANGLAIS_DE_LA_PORTE,
  ...ANGLAIS_DES_REGLAGES,
  ...ANGLAIS_DES_SUPERPOSITIONS,
  ...ANGLAIS_DU_TABLEAU,
};
