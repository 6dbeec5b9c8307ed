// English texts of the launch install and quit overlays, keyed by the French
// ones: they come with their own script, not with the first screen's.
export const ANGLAIS_DES_SUPERPOSITIONS: Record<string, string> = {
  'La version {} n’a pas été installée': 'Version {} was not installed',
  'Quillmoor continue dans sa version actuelle.': 'Quillmoor carries on with its current version.',
  Compris: 'Got it',
  'Enregistrer les modifications de « {} » ?': 'Save the changes to “{}”?',
  'Téléchargement de la {}…': 'Downloading {}…',
  'Recherche de la mise à jour…': 'Looking for the update…',
  'Téléchargement…': 'Downloading…',
};
