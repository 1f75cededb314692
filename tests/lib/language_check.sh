# shellcheck shell=bash
# Whether a program's output is wholly in one language, English or Dutch, and the Dutch locale a test needs for
# wine. Needs x_session.sh (fail) sourced first.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/language_check.sh"     (the path from the script's own folder)
#   language_locale DIR           compiles the locale nl_NL.UTF-8 into DIR (localedef, of Debian's locales): with
#                                 LOCPATH=DIR it is installed for a process, whatever the machine has. Wine needs
#                                 that: it takes the Windows user interface language from the Unix locale, and where
#                                 setlocale fails (a locale not installed) from C, i.e. English
#   wholly_in LANGUAGE FILE WHAT [--driver]
#                                 fails where a line of FILE (carriage returns dropped) has a word of the other
#                                 language than LANGUAGE (en, nl), or where no line has one of LANGUAGE's; WHAT names
#                                 the output in the failure. With --driver, what follows an SQLSTATE in brackets
#                                 ("[IM002] [unixODBC]...") is left out: the drivers' own messages are passed on as
#                                 the drivers wrote them
#
# The words are short ones each language cannot do without, and none the other has (Dutch "in", "is", "of" and "run" are
# English too), matched whole and in any case, so that a heading (TABLE, TABEL) counts as well.

LANGUAGE_WORDS_EN='the|to|and|or|not|no|rows?|would|keys?|tables?|zero|none|with|by|which|for|on|its|found'
LANGUAGE_WORDS_EN+='|writes|counts|shows|left|put|back|stopped|error|there|every|done|journal|cannot|given|unknown'
LANGUAGE_WORDS_EN+='|unexpected|try|options?|usage|saved|warning'
LANGUAGE_WORDS_NL='de|het|een|en|van|niet|zou|zouden|te|rij|rijen|sleutels?|tabel|tabellen|die|dat|geen|nul|waar'
LANGUAGE_WORDS_NL+='|wordt|worden|voor|bij|met|deze|niets|fout|opties?|journaal|gestopt|waarschuwing|klaar|gebruik'
LANGUAGE_WORDS_NL+='|repareert|opgeslagen|teruggezet'

language_locale() {
  mkdir -p "$1" && localedef -i nl_NL -f UTF-8 "$1/nl_NL.UTF-8" >/dev/null
}

wholly_in() {
  local language=$1 file=$2 what=$3 own other text stray
  case $language in
    en) own=$LANGUAGE_WORDS_EN other=$LANGUAGE_WORDS_NL ;;
    nl) own=$LANGUAGE_WORDS_NL other=$LANGUAGE_WORDS_EN ;;
    *) fail "wholly_in: no language $language" ;;
  esac
  text=$(tr -d '\r' <"$file")
  [[ ${4:-} == --driver ]] && text=$(sed -E 's/\[[0-9A-Z]{5}\].*$//' <<<"$text")
  if stray=$(grep -iwE -- "$other" <<<"$text"); then
    fail "$what is not wholly in '$language'; these lines are not:"$'\n'"$stray"$'\n'"all of it:"$'\n'"$text"
  fi
  grep -qiwE -- "$own" <<<"$text" || fail "$what has no line in '$language':"$'\n'"$text"
}
