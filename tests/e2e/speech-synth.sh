#!/bin/bash
# The synthesizer of the screen-reader test: speech-dispatcher's generic
# module runs it for each utterance, as it would run a real synthesizer. It
# says nothing and hands the utterance on one line, with the language asked
# for, to the speech log (speech-log.py):
#   speech-synth.sh FIFO LANGUAGE TEXT
# The module cuts an utterance at each blank line and runs this once a
# piece, all pieces in one process group of their own: the group tells the
# log which pieces make one utterance.
read -r _ _ _ _ group _ </proc/$$/stat
text=${3//[$'\r\n']/ }
printf '%s\t%s\t%s\n' "$group" "$2" "$text" >"$1"
