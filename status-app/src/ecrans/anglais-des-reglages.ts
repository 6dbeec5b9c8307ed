// English texts of the settings, keyed by the French ones: they come with
// their own script, not with the first screen's.
export const ANGLAIS_DES_REGLAGES: Record<string, string> = {
  'Statut Discord': 'Discord status',
  'Afficher le statut': 'Show the status',
  'Façon de le dire': 'How to say it',
  'Montrer le nom du bot': "Show the bot's name",
  Alertes: 'Alerts',
  'Me prévenir quand un bot ne répond plus': 'Tell me when a bot stops answering',
  'Délai avant l’alerte': 'Delay before the alert',
  Démarrage: 'Start-up',
  'Lancer Quillmoor avec l’ordinateur': 'Start Quillmoor with the computer',
  'Installer la mise à jour': 'Install the update',
  'Ce que vous faites dans Quillmoor apparaît sur votre profil Discord.': 'What you do in Quillmoor shows on your Discord profile.',
  'Même quand la fenêtre est rangée dans la zone de notification.': 'Even when the window is tucked away in the tray (notification area).',
  'Version {} disponible': 'Version {} available',
};
