#!/usr/bin/env bash
# scheme.sh PATH-TO-tamakoro gtk|kde|gnome [PATH-TO-A-tamakoro-TO-COMPARE-WITH]
#
# Both windows on the desktops' colour schemes, through the real platform
# themes: Qt's GTK theme with Adwaita, Adwaita dark and GTK's high-contrast
# themes, or KDE's (plasma-integration, which Debian 12 has for Qt 5 only)
# with Breeze and Breeze Dark written into kdeglobals as a Plasma session
# writes them; or GNOME's dark style, which Qt's GTK theme asks the
# desktop portal for, with the real portal and its GTK backend on a session
# bus of the test's own. Read off screenshots as a host would, at start,
# after a draw, after a reset and in About: dark digits inside every white
# cell, Sound Enable's text and About's texts standing out from what is
# behind them, at least as much as on the light scheme; the fixed colours as
# they are; the reset question in the scheme's own colours. With a third
# program (an earlier build), the light schemes must show exactly its
# pixels, but in About's version and notice, which may be set to fit.
source "$(dirname "$0")/common.sh"
kind=$2
reference=${3:+$(realpath "$3")}
test_name=scheme-$kind
export PULSE_SERVER=unix:/nonexistent/pulse
export XDG_RUNTIME_DIR=$work
analyse=$(dirname "$0")/scheme.py
needs python3 identify qtpaths6
themes=$(qtpaths6 --query QT_INSTALL_PLUGINS)/platformthemes

# The results, one line a scheme, printed at the end.
summary=$work/summary

# measure RECT...: scheme.py's lines for rectangles of the caller's client
# area (X,Y,W,H[,#BACK]) in the last shot.
measure() {
    local rects=() r x y rest
    for r in "$@"; do
        IFS=, read -r x y rest <<<"$r"
        rects+=("$((win_x + x)),$((win_y + y)),$rest")
    done
    python3 "$analyse" "$work/shot.png" "${rects[@]}"
}
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
greater() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0.005 >= b) }'; }

# The rectangles, in the client area: inside each cell's border, and Sound
# Enable's text, right of its box.
cell_rect() { echo "$(( (240 + 600 * (($1 - 1) / 15)) / 15 + 2 )),$(( (1200 + 360 * (($1 - 1) % 15)) / 15 + 2 )),29,21"; }
sound_rect="412,8,101,33,#C0C0C0"

# check_caller WHEN: the board, Sound Enable and the fixed colours in the
# last shot. A white cell's digits must stand out from it at 4.5:1 and at
# least as much as on the light scheme; a marked cell is red and yellow.
check_caller() {
    local when=$1 n rects=() lines verdict
    for n in $(seq 75); do rects+=("$(cell_rect "$n"),#FFFFFF"); done
    lines=$(measure "${rects[@]}" "$sound_rect")
    # Each cell marked, or its digits readable; then the count of marked cells.
    verdict=$(head -n 75 <<<"$lines" | tr '=' ' ' | awk -v least="${light_digits:-4.5}" '
        $10 > 200 || $12 > 200 { marked++; next }
        !($8 >= 10 && $6 + 0.005 >= least) { print "cell " NR ": " $0; exit }
        END { print marked + 0 }')
    [[ $verdict =~ ^[0-9]+$ ]] || fail "$scheme, $when: a cell's digits do not read on its white ($verdict)"
    [ "$verdict" -eq "${expect_marked:-0}" ] || fail "$scheme, $when: $verdict cells marked, not ${expect_marked:-0}"
    digits=$(head -n 1 <<<"$lines")
    sound=$(sed -n '76p' <<<"$lines")
    [ "$(field readable <<<"$sound")" -ge 30 ] && at_least "$(field ratio <<<"$sound")" "${light_sound:-4.5}" \
        || fail "$scheme, $when: Sound Enable does not read on the grey window ($sound)"
    expect_pixel "#C0C0C0" 5 70 "$scheme, $when: the window's grey"
    expect_pixel "#000000" 16 58 "$scheme, $when: header B's black"
    local red
    red=$(share "#FF0000" 16 56 33 25)
    awk "BEGIN { exit !($red > 0.02) }" || fail "$scheme, $when: header B is not red on black (share $red)"
    expect_pixel "#000000" 230 60 "$scheme, $when: the display's panel"
    local yellow
    yellow=$(share "#FFFF00" 224 128 391 136)
    awk "BEGIN { exit !($yellow > 0.05) }" || fail "$scheme, $when: no yellow call on the display (share $yellow)"
    keep "$when"
}

keep() { [ -z "${TAMAKORO_SHOTS:-}" ] || cp "$work/shot.png" "$TAMAKORO_SHOTS/$kind-${scheme// /_}-${1// /_}.png"; }

# same_as_reference NAME X Y W H [MASK...]: the rectangle of the last shot
# (screen coordinates) is pixel for pixel the reference program's shot NAME;
# each MASK (X,Y,W,H in the rectangle) is left out.
same_as_reference() {
    local name=${1/ (earlier build)/} crop="$4x$5+$2+$3" draw=() m x y w h differ
    shift 5
    for m in "$@"; do
        IFS=, read -r x y w h <<<"$m"
        draw+=(-draw "rectangle $x,$y,$((x + w - 1)),$((y + h - 1))")
    done
    convert "$work/shot.png" -crop "$crop" +repage -fill magenta "${draw[@]}" "$work/new.png"
    if [ -z "${reference_run:-}" ]; then
        cp "$work/new.png" "$work/ref-$name.png"
        return 0
    fi
    differ=$(differing_pixels "$work/new.png" "$work/ref-$name.png")
    [ "$differ" = 0 ] || fail "$scheme: $name differs from the earlier build's in $differ pixels"
}

# run_scheme NAME: the program under the scheme the environment sets, through
# a game's steps and About.
run_scheme() {
    scheme=$1
    # Nothing under the pointer: a hovered button is lighter.
    xdotool mousemove 1270 1010
    start_app
    shoot
    expect_marked=0 check_caller "at start"
    [ -z "$light" ] || same_as_reference "$scheme-start" $win_x $win_y 634 455
    draw_marks 0.4 "$scheme: no cell marked after a draw"
    expect_marked=1 check_caller "after a draw"

    # The reset question is the system's own box, in the scheme's colours.
    click_reset
    local box
    box=$(find_window "最初からやりなおしますか？")
    [ -n "$box" ] || fail "$scheme: no reset question"
    sleep 0.3
    shoot
    eval "$(xdotool getwindowgeometry --shell "$box")"
    question=$(python3 "$analyse" "$work/shot.png" "$X,$Y,$WIDTH,$HEIGHT")
    answer "最初からやりなおしますか？" Return
    xdotool mousemove 1270 1010
    shoot_until 3 eval '! board_marked' || fail "$scheme: the board is not cleared after the reset"
    expect_marked=0 check_caller "after a reset"
    [ -z "$light" ] || same_as_reference "$scheme-reset" $win_x $win_y 634 455

    xdotool mousemove $((win_x + 560)) $((win_y + 24)) click 1
    local about
    about=$(find_window "Tamakoroについて")
    [ -n "$about" ] || fail "$scheme: About did not open"
    sleep 0.5
    shoot
    keep About
    eval "$(xdotool getwindowgeometry --shell "$about")"
    # Its background, then the title, the version, the description and the
    # notice, each against the background.
    local back lines label i=0
    back=$(python3 "$analyse" "$work/shot.png" "$((X + 2)),$((Y + 2)),8,8" | field back)
    lines=$(python3 "$analyse" "$work/shot.png" "$((X + 70)),$((Y + 16)),299,32,$back" \
        "$((X + 70)),$((Y + 52)),259,28,$back" "$((X + 72)),$((Y + 93)),259,65,$back" \
        "$((X + 17)),$((Y + 175)),258,31,$back")
    for label in title version description notice; do
        i=$((i + 1))
        line=$(sed -n "${i}p" <<<"$lines")
        [ "$(field readable <<<"$line")" -ge 100 ] && at_least "$(field ratio <<<"$line")" "${light_about:-4.5}" \
            || fail "$scheme: About's $label does not read on its background ($line)"
        [ "$label" != title ] || about_title=$line
    done
    [ -z "$light" ] || same_as_reference "$scheme-about" "$X" "$Y" "$WIDTH" "$HEIGHT" 70,52,259,28 17,175,258,31
    answer "Tamakoroについて" Return
    xdotool mousemove 1270 1010
    stop_app

    printf '%s | digits %s %s:1 | Sound Enable %s %s:1 | About %s on %s %s:1 | reset question %s on %s\n' \
        "$scheme" "$(field ink <<<"$digits")" "$(field ratio <<<"$digits")" \
        "$(field ink <<<"$sound")" "$(field ratio <<<"$sound")" \
        "$(field ink <<<"$about_title")" "$(field back <<<"$about_title")" "$(field ratio <<<"$about_title")" \
        "$(field ink <<<"$question")" "$(field back <<<"$question")" >>"$summary"
    tail -n 1 "$summary"
    if [ -n "$light" ]; then
        light_digits=$(greater "${light_digits:-0}" "$(field ratio <<<"$digits")")
        light_sound=$(greater "${light_sound:-0}" "$(field ratio <<<"$sound")")
        light_about=$(greater "${light_about:-0}" "$(field ratio <<<"$about_title")")
    fi
    question_back=$(field back <<<"$question")
}

# dark_box: the reset question of a dark scheme stands on a dark background.
dark_box() {
    python3 -c "import sys; c = sys.argv[1].lstrip('#'); sys.exit(not sum(int(c[i:i + 2], 16) for i in (0, 2, 4)) < 3 * 0x80)" \
        "$question_back" || fail "$scheme: the reset question is not in the scheme's dark colours ($question_back)"
}

# check_scheme: what else a scheme's run must show, once the program has
# ended; for most kinds, a dark scheme's reset question in dark colours.
check_scheme() { [ -n "$light" ] || dark_box; }

# in_schemes LIGHT... -- DARK...: runs the light schemes (and, with a
# reference, the reference program under the first of them first), then
# the dark ones, whose texts must read at least as well as on any light one.
# set_scheme NAME sets the environment for a scheme.
in_schemes() {
    local name reference_done=
    light=1
    for name in "$@"; do
        if [ "$name" = -- ]; then
            light=
            continue
        fi
        set_scheme "$name"
        if [ -n "$light" ] && [ -n "$reference" ] && [ -z "$reference_done" ]; then
            app=$reference run_scheme "$name (earlier build)"
            reference_run=1 reference_done=1
        fi
        run_scheme "$name"
        check_scheme
        reference_run=
    done
}

# portal_color_scheme: the desktop portal's org.freedesktop.appearance
# color-scheme, as a program reads it (gdbus: "(<uint32 1>,)").
portal_color_scheme() {
    gdbus call --session --timeout 5 --dest org.freedesktop.portal.Desktop \
        --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.portal.Settings.ReadOne org.freedesktop.appearance color-scheme
}
portal_says() { [ "$(portal_color_scheme 2>/dev/null)" = "(<uint32 $1>,)" ]; }

case $kind in
gtk)
    [ -e "$themes/libqgtk3.so" ] || not_installed "Qt's GTK platform theme (qt6-gtk-platformtheme)"
    export QT_QPA_PLATFORMTHEME=gtk3
    set_scheme() { export GTK_THEME=$1; }
    # GTK's high-contrast themes (built into GTK 3) reach a Qt program from
    # Qt 6.5 on, whose GTK theme reads GTK's colours; Qt 6.4's tells only
    # a dark theme by its name and gives Qt's own dark palette.
    case $(qtpaths6 --qt-version) in
    6.[0-4].*) in_schemes Adwaita -- Adwaita:dark ;;
    *) in_schemes Adwaita HighContrast -- Adwaita:dark HighContrastInverse ;;
    esac
    ;;
kde)
    # KDE's theme for this Qt, where the system's archive builds one for Qt 6.
    if ! compgen -G "$themes/KDEPlasmaPlatformTheme*" >/dev/null; then
        [[ $(apt-cache depends plasma-integration 2>/dev/null) == *libqt6* ]] \
            || skip "this system's plasma-integration is not built for Qt 6"
        not_installed "KDE's platform theme (plasma-integration)"
    fi
    export QT_QPA_PLATFORMTHEME=kde XDG_CONFIG_HOME=$work/config
    mkdir -p "$XDG_CONFIG_HOME"
    # kdeglobals as Plasma writes it when a scheme is chosen: the scheme's
    # [Colors:*] groups and its name, from the installed scheme file.
    set_scheme() {
        local file
        file=$(find /usr/share/color-schemes -name "$(tr -d ' ' <<<"$1").colors" 2>/dev/null | head -1)
        [ -n "$file" ] || not_installed "the $1 colour scheme (plasma-integration's Breeze)"
        { awk '/^\[/ { keep = ($0 ~ /^\[Colors:/ || $0 == "[WM]") } keep' "$file"
          printf '[General]\nColorScheme=%s\n' "$(tr -d ' ' <<<"$1")"; } >"$XDG_CONFIG_HOME/kdeglobals"
    }
    in_schemes "Breeze Light" -- "Breeze Dark"
    ;;
gnome)
    [ -e "$themes/libqgtk3.so" ] || not_installed "Qt's GTK platform theme (qt6-gtk-platformtheme)"
    # Whether this Qt asks the desktop portal for the colour scheme at all:
    # the portal's settings namespace, named in its GTK theme or its GUI
    # library.
    grep -qs org.freedesktop.appearance "$themes/libqgtk3.so" "$(qtpaths6 --query QT_INSTALL_LIBS)"/libQt6Gui.so.6 \
        || skip "this Qt's GTK theme does not ask the desktop portal for GNOME's colour scheme"
    [ -x /usr/libexec/xdg-desktop-portal ] || not_installed "the desktop portal (xdg-desktop-portal)"
    [ -x /usr/libexec/xdg-desktop-portal-gtk ] || not_installed "the portal's GTK backend (xdg-desktop-portal-gtk)"
    gsettings range org.gnome.desktop.interface color-scheme >/dev/null 2>&1 \
        || not_installed "GNOME's interface settings (gsettings-desktop-schemas)"
    needs dbus-daemon dbus-monitor gsettings gdbus
    # GNOME's style, as its Appearance panel sets it: GSettings' color-scheme,
    # kept by dconf, which the desktop portal's GTK backend reads and serves
    # as org.freedesktop.appearance's color-scheme (1: prefer dark), which
    # Qt's GTK theme asks for on the session bus. (GNOME's own backend serves
    # the same key, but its package brings GTK 4 and a file manager.) The
    # GTK theme stays GTK's default, as on GNOME. The bus, the portal and
    # dconf are the test's own, started by the bus with this environment; the
    # portal asks the backend for the settings and nothing else. The bus
    # starts only those services: with all of the system's, the portal would
    # start its document store, which mounts a FUSE file system in the
    # runtime folder, and the backend GTK's accessibility bus and GVfs.
    unset GTK_THEME
    export QT_QPA_PLATFORMTHEME=gtk3 XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf \
        XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
    mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/services"
    printf '%s\n' '[preferred]' 'default=none' 'org.freedesktop.impl.portal.Settings=gtk' \
        >"$XDG_CONFIG_HOME/xdg-desktop-portal/portals.conf"
    for service in ca.desrt.dconf org.freedesktop.portal.Desktop org.freedesktop.impl.portal.PermissionStore \
        org.freedesktop.impl.portal.desktop.gtk; do
        cp "/usr/share/dbus-1/services/$service.service" "$work/services/" || not_installed "the D-Bus service $service"
    done
    # The system's session bus configuration, but for where it finds services.
    sed "s|<standard_session_servicedirs */>|<servicedir>$work/services</servicedir>|" \
        /usr/share/dbus-1/session.conf >"$work/bus.conf"
    start_session_bus "$work" "$work/bus.conf"
    # The calls to the portal's settings and every answer, as the bus carries
    # them (the monitor ends with the bus): what the program was served is
    # read there, for the program says nothing of it; what the theme then
    # paints is checked as on every scheme, by the texts reading.
    dbus-monitor --session "type='method_call',interface='org.freedesktop.portal.Settings'" \
        "type='method_return'" "type='error'" >"$work/monitor.log" 2>&1 &
    # monitor_mark: a call of the test's own, which only the bus answers
    # (with an error), seen by the monitor; mark is the length of its log then.
    marks=0
    monitor_mark() {
        marks=$((marks + 1))
        within 10 eval 'gdbus call --session --timeout 5 --dest org.freedesktop.DBus --object-path / \
            --method org.freedesktop.portal.Settings.ReadOne tamakoro.test "mark $marks" >/dev/null 2>&1;
            grep -q "string \"mark $marks\"" "$work/monitor.log"' \
            || fail "the bus's monitor does not see the calls: $(head -c 2000 "$work/monitor.log")"
        mark=$(wc -l <"$work/monitor.log")
    }
    monitor_mark
    # served: each color-scheme the portal's settings answered to a call made
    # after the mark, one a line ("error" for an error).
    served() {
        tail -n +"$((mark + 1))" "$work/monitor.log" | awk '
            /^[a-z]/ { call = ""; answer = ""; seen = 0 }
            /^method call / && /interface=org\.freedesktop\.portal\.Settings;/ {
                match($0, /sender=[^ ]*/); sender = substr($0, RSTART + 7, RLENGTH - 7)
                match($0, / serial=[0-9]*/); call = sender " " substr($0, RSTART + 8, RLENGTH - 8)
                match($0, /member=[A-Za-z]*/); member[call] = substr($0, RSTART + 7, RLENGTH - 7)
                next
            }
            call != "" && /string "color-scheme"/ { asked[call] = 1 }
            call != "" && member[call] == "ReadAll" && /string "org\.freedesktop\.appearance"/ { asked[call] = 1 }
            /^(method return|error) / {
                match($0, /destination=[^ ]*/); to = substr($0, RSTART + 12, RLENGTH - 12)
                match($0, /reply_serial=[0-9]*/); answer = to " " substr($0, RSTART + 13, RLENGTH - 13)
                if (!(answer in asked)) answer = ""
                else if (/^error /) { print "error"; answer = "" }
                else seen = member[answer] != "ReadAll"
                next
            }
            answer != "" && /string "color-scheme"/ { seen = 1; next }
            answer != "" && seen && match($0, /uint32 [0-9]+/) { print substr($0, RSTART + 7, RLENGTH - 7); answer = "" }'
    }
    # Each run must have asked the real portal and been served the style set,
    # and nothing else; its texts must read, whatever the theme then paints.
    # Qt's GTK theme may keep GTK's light colours under the dark style, and
    # the dark run then paints as the light one; where a Qt paints it dark,
    # the same run checks the colour rule there.
    check_scheme() {
        local got want=0
        [ -n "$light" ] || want=1
        got=$(served | sort -u | paste -sd' ')
        [ "$got" = "$want" ] \
            || fail "$scheme: the portal served the program color-scheme '${got:-nothing}', not $want"
    }
    set_scheme() {
        local want=0
        [ "$1" != prefer-dark ] || want=1
        gsettings set org.gnome.desktop.interface color-scheme "$1"
        within 10 portal_says "$want" \
            || fail "the portal's color-scheme is not $want after '$1': $(portal_color_scheme 2>&1)"
        # Those calls were the test's: the program's come after the mark.
        monitor_mark
    }
    in_schemes default -- prefer-dark
    ;;
*) fail "which platform theme: gtk, kde or gnome (the second argument)" ;;
esac

cat "$summary"
[ ! -s "$work/stdout" ] || fail "the program printed: $(cat "$work/stdout")"
echo "PASS: scheme-$kind"
