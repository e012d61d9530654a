# Run by `cmake --install`: the package-kind marker and the desktop entry, whose Exec names the
# installed program by its absolute path, quoted as the Desktop Entry Specification asks (the
# quoting rule of the thumbnailer entry's Exec: a backslash before ", `, $ and \, % doubled,
# then every \ of the value escaped once more).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(program "${CMAKE_INSTALL_PREFIX}/bin/torlen")
set(quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
file(MAKE_DIRECTORY "${root}/share/torlen" "${root}/share/applications")
file(WRITE "${root}/share/torlen/package-kind" "tar\n")
file(WRITE "${root}/share/applications/torlen.desktop"
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Torlen\n"
  "Comment=Design and machine parts on CNC routers and lasers\n"
  "Exec=\"${quoted}\" %F\n"
  "Icon=torlen\n"
  "Terminal=false\n"
  "Categories=Graphics;Engineering;\n"
  "MimeType=application/x-torlen;application/x-torlen-clip;application/x-torlen-clip-pack;"
  "application/x-torlen-tools;\n")
message(STATUS "Installing: ${root}/share/applications/torlen.desktop")
