// English texts of the bot sheet, keyed by the French ones: they come with the
// sheet's own script, not with the first screen's.
export const ANGLAIS_DE_LA_FICHE: Record<string, string> = {
  'Arrêter {} ?': 'Stop {}?',
  'Il ne répondra plus sur vos serveurs jusqu’à ce que vous le redémarriez.': 'It will stop answering on your servers until you start it again.',
  'Arrêter le bot': 'Stop the bot',
  Redémarrer: 'Restart',
  'Discord a refusé le jeton de ce bot.': "Discord refused this bot's token.",
  'Le jeton a peut-être été régénéré ou révoqué. Copiez le nouveau jeton depuis le portail des développeurs Discord, collez-le dans les réglages du bot sur le site de Quillmoor, puis redémarrez le bot.':
    "The token may have been regenerated or revoked. Copy the new token from the Discord Developer Portal, paste it into the bot's settings on the Quillmoor website, then restart the bot.",
  'Le bot s’est arrêté sur une erreur ({}).': 'The bot stopped on an error ({}).',
  'Redémarrez-le ; si l’erreur revient, écrivez-nous depuis l’onglet Support.': 'Restart it; if the error comes back, write to us from the Support tab.',
  Profil: 'Profile',
  Démarrer: 'Start',
  Arrêter: 'Stop',
  Serveurs: 'Servers',
  Membres: 'Members',
  'Créé le': 'Created on',
  'Module activé': 'Module enabled',
  Message: 'Message',
  Activé: 'On',
  Désactivé: 'Off',
  'Annuler les modifications': 'Discard changes',
};
