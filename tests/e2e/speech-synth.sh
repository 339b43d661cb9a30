#!/bin/bash
# The synthesizer of the screen-reader test: speech-dispatcher's generic
# module runs it for each utterance, as it would run a real synthesizer:
#   speech-synth.sh FIFO LANGUAGE TEXT
# It hands the utterance on one line, with the language asked for, to the
# speech log (speech-log.py), then takes as long as a voice at its usual
# rate would to say it, about 14 characters a second, and tells the log it
# is done. When speech-dispatcher stops it, as it does when its client
# interrupts, it is killed on the way: the log sees it gone and knows the
# utterance was cut off.
text=${3//[$'\r\n']/ }
ms=$((${#text} * 70))
printf -v length '%d.%03d' $((ms / 1000)) $((ms % 1000))
printf 'begin\t%s\t%s\t%s\t%s\n' "$$" "$length" "$2" "$text" >"$1"
sleep "$length"
printf 'end\t%s\n' "$$" >"$1"
