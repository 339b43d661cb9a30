#!/usr/bin/env bash
# The command line as a terminal user tries it: --help and --version answer
# without any display and without loading a Qt platform, a wrong option or
# any argument is refused with status 2 and the usage, and Qt's own options
# still reach Qt. The rows that open a window do so on an Xvfb server of the
# test's own. command_line.sh PATH-TO-tamakoro VERSION
set -uo pipefail
source "$(dirname "$0")/harness.sh"

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro VERSION}")
version=${2:?usage: $0 PATH-TO-tamakoro VERSION}
work=$(mktemp -d)
pid=
xvfb_pid=
cleanup() {
    local status=$?
    for p in "$pid" "$xvfb_pid"; do [ -z "$p" ] || stop_process "$p"; done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
chmod 700 "$work"

needs xdotool
start_xvfb "$work"
# The rows name the display themselves: the program never gets this one
# but from them.
x=$DISPLAY
unset DISPLAY

# A display number with no server behind it.
for n in $(seq 90 199); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
gone=:$n

failed=0
problem() {
    echo "FAIL: $name: $*"
    for stream in stdout stderr; do
        [ -s "$work/$stream" ] && { echo "  $stream:"; head -n 5 "$work/$stream" | sed 's/^/    /'; }
    done
    failed=1
}

# shown_or_ended TITLE PID: a window of that title is on the X server (its
# id in shown), or process PID has ended.
shown_or_ended() {
    shown=$(DISPLAY=$x xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) || ended -p "$2"
}

# expect NAME OUTCOME [VAR=VALUE...] -- ARGUMENTS...: runs the program with
# ARGUMENTS and only VAR=VALUE for its display. OUTCOME is one of
#   usage, full-usage  the help (with Qt's options) on stdout, status 0
#   version            "tamakoro VERSION" on stdout, status 0
#   refused:LINE       "tamakoro: LINE" and the usage on stderr, status 2
#   no-display         the line that says there is no display, status 1
#   qt-failed:LINE     "tamakoro: LINE" and Qt's own reason on stderr, status 1
#   no-usable-window:SETTING
#                      "tamakoro: SETTING leaves no usable window: ..." on
#                      stderr, status 1
#   taken              still running after 3 s, and Qt took every argument
#   runs               still running after 3 s, with nothing printed
#   window:TITLE       a window of that title on the X server, nothing printed
#   silent:TITLE       the same, with one line on stderr saying that the
#                      calls cannot be spoken aloud
expect() {
    name=$1
    local outcome=$2 environment=()
    shift 2
    while [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    # In a UTF-8 locale as on a desktop: a bare C locale has Qt 6.8 warn on
    # stderr of its switch to C.UTF-8 (window.sh runs the program that way).
    # No session bus: given no address, libdbus would start one through the
    # X server for the rows that open a window, and every later row would
    # meet that bus and what Qt's accessibility started on it.
    local run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE XDG_RUNTIME_DIR="$work"
        LC_ALL=C.UTF-8 PULSE_SERVER=unix:/nonexistent/pulse DBUS_SESSION_BUS_ADDRESS="$no_session_bus"
        "${environment[@]}")
    local status
    if [[ $outcome == window:* || $outcome == silent:* ]]; then
        (cd "$work" && exec "${run[@]}" "$app" "$@") >"$work/stdout" 2>"$work/stderr" &
        pid=$!
        local title=${outcome#*:} shown=
        within 10 shown_or_ended "$title" "$pid"
        if ended -p "$pid"; then wait "$pid"; status=$?; else status=124; fi
        stop_process "$pid"
        pid=
        [ -n "$shown" ] || { problem "no window \"$title\" on the X server (status $status)"; return; }
    else
        (cd "$work" && exec "${run[@]}" timeout 3 "$app" "$@") >"$work/stdout" 2>"$work/stderr"
        status=$?
    fi

    local want_status=0 out=stdout
    case $outcome in
    refused:*) want_status=2 out=stderr ;;
    no-display | qt-failed:* | no-usable-window:*) want_status=1 out=stderr ;;
    runs | window:*) want_status=124 ;;
    taken) want_status=124 out=stderr ;;
    silent:*) want_status=124 out=stderr ;;
    esac
    [ "$status" -eq "$want_status" ] || { problem "status $status, not $want_status"; return; }
    case $outcome in
    usage | full-usage)
        [ "$(head -n 1 "$work/stdout")" = "Usage: tamakoro [options]" ] || { problem "no usage line"; return; }
        grep -q -- '--version' "$work/stdout" || { problem "the usage does not list --version"; return; }
        grep -q -- '--speak ' "$work/stdout" || { problem "the usage does not list --speak"; return; }
        if [ "$outcome" = full-usage ]; then
            grep -q -- '--platform <' "$work/stdout" || { problem "Qt's options are not listed"; return; }
        else
            ! grep -q -- '--platform <' "$work/stdout" || { problem "Qt's options are listed"; return; }
        fi
        ;;
    version)
        [ "$(cat "$work/stdout")" = "tamakoro $version" ] || { problem "not \"tamakoro $version\""; return; }
        ;;
    refused:*)
        [ "$(head -n 1 "$work/stderr")" = "tamakoro: ${outcome#refused:}" ] \
            || { problem "the first line is not \"tamakoro: ${outcome#refused:}\""; return; }
        [ "$(sed -n 2p "$work/stderr")" = "Usage: tamakoro [options]" ] || { problem "no usage after it"; return; }
        ;;
    silent:*)
        [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q '^tamakoro: the calls cannot be spoken aloud: .*; the game goes on without a voice$' \
            "$work/stderr" || { problem "not one line saying the calls cannot be spoken"; return; }
        ;;
    no-display)
        grep -q '^tamakoro: no display to open the window on' "$work/stderr" || { problem "does not say so"; return; }
        ;;
    qt-failed:*)
        grep -qF "tamakoro: ${outcome#qt-failed:}" "$work/stderr" || { problem "does not say \"${outcome#qt-failed:}\""; return; }
        grep -q "^tamakoro: Qt's reason: ." "$work/stderr" || { problem "does not give Qt's reason"; return; }
        ;;
    no-usable-window:*)
        [ "$(wc -l <"$work/stderr")" -eq 1 ] \
            && grep -qF "tamakoro: ${outcome#no-usable-window:} leaves no usable window: " "$work/stderr" \
            || { problem "not one line saying that ${outcome#no-usable-window:} leaves no usable window"; return; }
        ;;
    taken)
        ! grep -q '^tamakoro: Qt .* did not read' "$work/stderr" || { problem "Qt left an argument unread"; return; }
        ;;
    esac
    [ "$out" = stderr ] || [ ! -s "$work/stderr" ] || { problem "printed on stderr"; return; }
    [ "$out" = stdout ] || [ ! -s "$work/stdout" ] || { problem "printed on stdout"; return; }
}

# The program's own options, with no display at all and with displays Qt
# could not open, which it never tries.
expect "help" usage -- --help
expect "help, short" usage -- -h
expect "help with Qt's options" full-usage -- --help-all
expect "version" version -- --version
expect "version, short" version -- -v
expect "version, single dash" version -- -version
expect "version, with an X server that is not there" version DISPLAY="$gone" -- --version
expect "version, with a Qt platform that does not exist" version QT_QPA_PLATFORM=tamakoro-none -- --version
expect "help, with a Qt platform that does not exist" usage QT_QPA_PLATFORM=tamakoro-none -- --help
expect "version, with Qt's platform option" version -- --version -platform offscreen
expect "help and version together" usage -- --help --version
# Without options, no display is still what it was.
expect "no display" no-display --
expect "no display, an X server that is not there" no-display DISPLAY="$gone" --
expect "no display, an X server that is not there, with Qt's reason" \
    "qt-failed:no display to open the window on" DISPLAY="$gone" --
expect "a Qt platform that does not exist" \
    "qt-failed:Qt could not start the platform named by -platform or QT_QPA_PLATFORM" -- -platform tamakoro-none
expect "a Qt platform that does not exist, from the environment" \
    "qt-failed:Qt could not start the platform named by -platform or QT_QPA_PLATFORM" QT_QPA_PLATFORM=tamakoro-none --
expect "calls spoken, without a display" no-display -- --speak
# Refused, before any display is looked for.
expect "unknown option" "refused:Unknown option 'bogus'." -- --bogus
expect "unknown option, single dash" "refused:Unknown option 'bogus'." -- -bogus
expect "unknown option, on a display" "refused:Unknown option 'bogus'." DISPLAY="$x" -- --bogus
expect "unknown option, after Qt's" "refused:Unknown option 'bogus'." -- -platform offscreen --bogus
expect "a file" "refused:unexpected argument 'BGM.mid': the game takes no file or other argument." -- BGM.mid
expect "a file, on a display" "refused:unexpected argument 'BGM.mid': the game takes no file or other argument." \
    DISPLAY="$x" -- BGM.mid
expect "an argument after the options' end" "refused:unexpected argument '--help': the game takes no file or other argument." \
    -- -- --help
expect "a value for a switch" "refused:Unexpected value after '--version'." -- --version=2
expect "a value for --speak" "refused:Unexpected value after '--speak'." -- --speak=yes
expect "Qt's option without its value" "refused:Missing value after '-platform'." -- -platform
expect "Qt's option with its value after =" "refused:Qt reads the value of '-platform' as the next argument, not after '='." \
    -- --platform=offscreen
# Qt's own options reach Qt.
expect "Qt's platform option, without a display" runs -- -platform offscreen
expect "Qt's platform option, double dash" runs -- --platform offscreen
expect "Qt's platform option, on a display that is not there" runs DISPLAY="$gone" -- -platform offscreen
expect "Qt's display option, without DISPLAY" window:Tamakoro -- -display "$x"
expect "Qt's display option, over a DISPLAY that is not there" window:Tamakoro DISPLAY="$gone" -- -display "$x"
expect "Qt's window title option" window:Bingo-night DISPLAY="$x" -- -qwindowtitle Bingo-night
expect "X11's name for the window title option" window:Bingo-night DISPLAY="$x" -- -title Bingo-night
expect "Qt's style, layout direction, geometry and instance name" window:Tamakoro DISPLAY="$x" \
    -- -style fusion -reverse -qwindowgeometry +100+100 -name caller
expect "Qt's style, with its value after =" window:Tamakoro DISPLAY="$x" -- -style=Fusion
# Qt's scale, from the environment: one that leaves no usable window (none
# at all, one of a pixel, or one far larger than any screen) is refused,
# naming the variable and its value; one that Qt takes, or ignores as it
# does text that is not a number, opens the window.
for setting in QT_SCALE_FACTOR=0 QT_SCALE_FACTOR=-1 QT_SCALE_FACTOR=nan QT_SCALE_FACTOR=inf QT_SCALE_FACTOR=1e-9 \
    QT_SCALE_FACTOR=0.25 QT_SCALE_FACTOR=10 QT_SCALE_FACTOR=1e300 QT_SCREEN_SCALE_FACTORS=inf \
    QT_SCREEN_SCALE_FACTORS=1e6; do
    expect "the scale $setting" "no-usable-window:$setting" DISPLAY="$x" "$setting" --
done
for setting in QT_SCALE_FACTOR=1.5 QT_SCALE_FACTOR=2 QT_SCALE_FACTOR=0.5 QT_SCALE_FACTOR=abc QT_SCREEN_SCALE_FACTORS=2 \
    QT_SCREEN_SCALE_FACTORS=0; do
    expect "the scale $setting" window:Tamakoro DISPLAY="$x" "$setting" --
done
# Calls spoken aloud where there is no speech service (and none is started
# for the program): the game, and the line that says why it is silent.
expect "calls spoken, without a speech service" silent:Tamakoro DISPLAY="$x" SPEECHD_CMD=/bin/false -- --speak
expect "calls spoken, with Qt's options" silent:Bingo-night DISPLAY="$x" SPEECHD_CMD=/bin/false \
    -- -qwindowtitle Bingo-night --speak -style fusion

# Every option the program passes on to Qt, as --help-all lists them beyond
# --help, is one the Qt it runs on takes out of the arguments, on the X11
# platform, which reads them all. Each is given a value Qt accepts as such.
options() { env LC_ALL=C.UTF-8 "$app" "$1" | sed -n 's/^ *--\([a-z-]*\).*/\1/p' | sort; }
qt_arguments=()
mkdir "$work/plugins"
for option in $(comm -13 <(options --help) <(options --help-all)); do
    value=
    if env LC_ALL=C.UTF-8 "$app" --help-all | grep -q -- "^ *--$option <"; then
        case $option in
        platform) value=xcb ;;
        display) value=$x ;;
        platformpluginpath) value=$work/plugins ;;
        platformtheme | plugin | session | name | style) value=tamakoro-test ;;
        qwindowgeometry | geometry) value=+50+50 ;;
        qwindowicon | icon) value=$work/none.png ;;
        qwindowtitle | title) value=Bingo-night ;;
        stylesheet) value=$work/none.qss ;;
        qmljsdebugger) value=port:0 ;;
        # The screen's own: Qt 6.4 ends on a visual the screen does not have.
        visual) value=$(xdpyinfo -display "$x" 2>/dev/null | sed -n 's/^ *default visual id: *//p' | head -n 1) ;;
        *) name="Qt's option -$option"; problem "no value to try it with"; continue ;;
        esac
    fi
    qt_arguments+=("-$option" ${value:+"$value"})
done
expect "Qt takes every option passed on to it" taken DISPLAY="$x" -- "${qt_arguments[@]}"

name="no session bus through the X server"
said=$(DISPLAY=$x /usr/bin/python3 "$(dirname "$0")/bus-through-x.py") || problem "$said"

[ "$failed" -eq 0 ] && echo "PASS: command line"
exit "$failed"
