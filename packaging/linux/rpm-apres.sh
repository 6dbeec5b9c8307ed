# After an RPM install or removal: the desktop database (which opens brenvik:
# links) and the icon cache learn of the files, where the tools are present.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q /usr/share/applications || :
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t /usr/share/icons/hicolor || :
fi
