# speech-dispatcher speaking into a speech log instead of a voice, for the
# tests that listen to what is said (the screen reader's, the room voice's).
# Sourced after harness.sh, within private_session.

# start_speech_log: speech-log.py writing $runtime/speech.log, and
# speech-dispatcher (its process session: speechd_sid) as Debian configures
# it, but for its output: the stand-in synthesizer, libao's null driver for
# the audio that the module opens (without any audio output
# speech-dispatcher loads no module and gives up, and its client then
# starts a default one of its own, which DisableAutoSpawn forbids). The
# configuration is the user's own ($XDG_CONFIG_HOME/speech-dispatcher), so
# that a server a client would start (libspeechd's autospawn) reads it too,
# and refuses.
start_speech_log() {
    local e2e
    e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    in_session speech-log.log /usr/bin/python3 "$e2e/speech-log.py" "$runtime/speech.fifo" "$runtime/speech.log"
    wait_for "the speech log did not start" 10 test -p "$runtime/speech.fifo"
    printf 'default_driver=null\n' >"$HOME/.libao"
    speechd=$XDG_CONFIG_HOME/speech-dispatcher
    mkdir -p "$speechd/modules"
    grep -v -E '^[[:space:]]*(AudioOutputMethod|AddModule|DefaultModule|LanguageDefaultModule|DisableAutoSpawn|Include)\b' \
        /etc/speech-dispatcher/speechd.conf >"$speechd/speechd.conf"
    cat >>"$speechd/speechd.conf" <<CONF
AudioOutputMethod "libao"
DisableAutoSpawn
AddModule "stand-in" "sd_generic" "stand-in.conf"
DefaultModule "stand-in"
CONF
    # Each utterance whole: no chunks at full stops. The texts go in UTF-8
    # whatever language is asked for: Orca asks for "c" in the C.UTF-8
    # locale, and the module writes any language it is not told about in
    # ISO-8859-1.
    {
        printf 'GenericExecuteSynth "\x27%s\x27 \x27%s\x27 \x27$LANGUAGE\x27 \x27$DATA\x27"\n' \
            "$e2e/speech-synth.sh" "$runtime/speech.fifo"
        printf 'GenericDelimiters ""\nGenericMaxChunkLength 65536\n'
        for language in c en en-US en-GB ja; do
            printf 'GenericLanguage "%s" "%s" "utf-8"\nAddVoice "%s" "MALE1" "stand-in"\n' \
                "$language" "$language" "$language"
        done
        printf 'DefaultVoice "stand-in"\n'
    } >"$speechd/modules/stand-in.conf"
    start_speech_dispatcher
}

# start_speech_dispatcher: speech-dispatcher, as start_speech_log configured
# it, in a process session of its own (speechd_sid); returns once it takes
# connections.
start_speech_dispatcher() {
    rm -f "$runtime/speech-dispatcher/speechd.sock"
    in_session speechd.log speech-dispatcher --run-single --timeout 0 --config-dir "$speechd"
    speechd_sid=${sessions[-1]}
    wait_for "speech-dispatcher did not start" 10 test -S "$runtime/speech-dispatcher/speechd.sock"
}
