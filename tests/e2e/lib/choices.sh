# The package of components and tasks that the choices scripts install,
# sourced after setup.sh and wine.sh. Its payload: bin\tool.exe (a small
# Windows program of the flavour), docs\guide.txt and free.txt. A required
# component (core: bin), an optional one off by default (docs), free.txt in
# none; a Start menu shortcut "Guide" behind docs, a desktop shortcut
# "NAME Tool" behind a task on by default (desktopicon) and a PATH entry
# (bin) behind one off by default (path). Descriptions in English and German.

choices_tool=$win/tests/programs/HoldFile.exe  # scripts require_built it

# make_choices_package EXE NAME PRIVILEGES TARGET [LINE...]: the package as
# EXE, made by zki for $flavour from $scratch/payload and $scratch/zki.toml,
# named NAME (id com.example.choices) with PRIVILEGES and TARGET; each LINE
# (such as 'welcome = true') goes into the package file as it is.
make_choices_package() {
    local exe=$1 name=$2 privileges=$3 target=$4
    shift 4
    mkdir -p "$scratch/payload/bin" "$scratch/payload/docs"
    cp "$choices_tool" "$scratch/payload/bin/tool.exe"
    printf 'the guide\r\n' > "$scratch/payload/docs/guide.txt"
    printf 'free\r\n' > "$scratch/payload/free.txt"
    {
        printf 'name = "%s"\nid = "com.example.choices"\nprivileges = "%s"\n' "$name" "$privileges"
        printf "target = '%s'\n" "$target"
        (($# == 0)) || printf '%s\n' "$@"
        printf "desktop-shortcuts = [{ name = \"%s Tool\", file = 'bin\\\\tool.exe', task = \"desktopicon\" }]\n" "$name"
        cat <<'TOML'
directory = "payload"
files = ["bin", "docs", "free.txt"]
shortcuts = [{ name = "Guide", file = 'docs\guide.txt', component = "docs" }]
add-to-path = { dir = "bin", task = "path" }

[[components]]
name = "core"
description = { en = "Program files", de = "Programmdateien" }
files = ["bin"]
required = true

[[components]]
name = "docs"
description = { en = "Documentation", de = "Dokumentation" }
files = ["docs"]
default = false

[[tasks]]
name = "desktopicon"
description = { en = "Create a desktop shortcut", de = "Eine Verknüpfung auf dem Desktop anlegen" }

[[tasks]]
name = "path"
description = { en = "Add the program to PATH", de = "Das Programm zu PATH hinzufügen" }
default = false
TOML
    } > "$scratch/zki.toml"
    "$zki" package -q --arch "$flavour" -o "$exe" --launcher "$launcher" --installer "$installer" \
        --config "$scratch/zki.toml"
}
