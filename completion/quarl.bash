# Bash completion for quarl, installed as bash-completion/completions/quarl. It needs nothing
# but bash itself (none of the bash-completion package's functions).
#
# A switch and its value are one word (/Ifile.txt), so after /I, /O and /A (with either prefix,
# in either case) the rest of the word is completed as a file name and the switch is kept in
# front of it: quarl /Iex<Tab> gives quarl /Iexamples/. Elsewhere the switches are completed,
# in both cases and with both prefixes.
#
# What was typed stays as it was typed. The shell replaces the text it completes (its second
# argument to the function: the word from the last blank, :, = or open quote before the cursor)
# with each completion, so each completion is that text followed by the rest of the name,
# quoted as the quote open at the cursor needs it: with backslashes where none is open, inside
# '...' or "..." where one is (the shell then closes it after a single completion). So
# /I'my<Tab> gives /I'my file.txt', '/Imy<Tab> gives '/Imy file.txt', /Imy<Tab> gives
# /Imy\ file.txt, and /I$HOME/no<Tab> gives /I$HOME/notes.txt.

# The word under the cursor as typed, from the blank before it that is neither quoted nor
# escaped: the shell's own words also break at : and =, which are plain characters to quarl.
_quarl_typed_word() {
  local line=$1 start=0 quote="" char i
  for ((i = 0; i < ${#line}; i++)); do
    char=${line:i:1}
    if [[ -n $quote ]]; then
      [[ $char == "$quote" ]] && quote=""
      [[ $char == \\ && $quote == '"' ]] && i=$((i + 1))
    elif [[ $char == \\ ]]; then
      i=$((i + 1))
    elif [[ $char == "'" || $char == '"' ]]; then
      quote=$char
    elif [[ $char == [[:blank:]] ]]; then
      start=$((i + 1))
    fi
  done
  printf '%s' "${line:start}"
}

# Reads the typed word $1 as the shell will, into the caller's variables: plain, the text the
# shell passes on (its quotes and backslashes taken away); lookup, the same with what the shell
# would expand there put in its place, to find the names by: $NAME and ${NAME} outside single
# quotes, and a ~ typed without quotes at the start of a switch's value, which the shell leaves
# as it is inside a word, as the home folder; tilde_at, where that ~ stands in $1 (-1 for
# none); quote, the quote still open at its end (empty for none).
_quarl_read_word() {
  local text=$1 char name i
  plain="" lookup="" quote="" tilde_at=-1
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    if [[ -n $quote && $char == "$quote" ]]; then
      quote=""
    elif [[ $char == \\ && $quote != "'" && $((i + 1)) -lt ${#text} ]]; then
      i=$((i + 1))
      plain+=${text:i:1}
      lookup+=${text:i:1}
    elif [[ -z $quote && ($char == "'" || $char == '"') ]]; then
      quote=$char
    elif [[ $char == '$' && $quote != "'" && ${text:i+1} =~ ^(\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*)) ]]; then
      name=${BASH_REMATCH[2]}${BASH_REMATCH[3]}
      plain+=\$${BASH_REMATCH[0]}
      lookup+=${!name}
      i=$((i + ${#BASH_REMATCH[0]}))
    elif [[ $char == "~" && -z $quote && ${#plain} == 2 && (${text:i+1:1} == / || $((i + 1)) == ${#text}) ]]; then
      plain+=$char
      lookup+=$HOME
      tilde_at=$i
    else
      plain+=$char
      lookup+=$char
    fi
  done
}

# Sets the caller's quoted to text $2 as it must be typed after the open quote $1 (empty for
# none) to stand for itself.
_quarl_quote() {
  local text=$2
  case $1 in
    "'") quoted=${text//\'/\'\\\'\'} ;;
    '"')
      text=${text//\\/\\\\}
      text=${text//\"/\\\"}
      text=${text//\$/\\\$}
      quoted=${text//\`/\\\`}
      # Where history expansion is on, a ! would be taken for it even between double quotes:
      # the quote is closed around a \!.
      [[ $- == *H* ]] && quoted=${quoted//!/\"\\!\"}
      ;;
    *)
      quoted=""
      [[ -n $text ]] && printf -v quoted '%q' "$text"
      ;;
  esac
}

# The names that begin with $1, each ended by a NUL, a folder's with a / after it: every name,
# hidden ones too, whatever the shell's options for patterns.
_quarl_names() {
  (
    unset GLOBIGNORE  # before dotglob, which unsetting it turns off
    shopt -s nullglob dotglob
    shopt -u failglob nocaseglob
    for name in "$1"*; do
      [[ -d $name ]] && name+=/
      printf '%s\0' "$name"
    done
  )
}

# The file names that the switch's value (the caller's lookup, after its first two characters)
# may go on to, each as the text $1 that the shell replaces, followed by the rest of the name;
# a folder ends in / and takes no blank after it, so that its names can follow.
_quarl_file_names() {
  local text=$1 value=${lookup:2} quoted name
  # A ~ the shell would leave as it is: the home folder's name in its place, where it lies in
  # the text the shell replaces.
  local at=$((tilde_at - (${#typed} - ${#text})))
  if ((tilde_at >= 0 && at >= 0)); then
    _quarl_quote "" "$HOME"
    text=${text:0:at}$quoted${text:at+1}
  fi
  while IFS= read -r -d '' name; do
    _quarl_quote "$quote" "${name:${#value}}"
    COMPREPLY+=("$text$quoted")
  done < <(_quarl_names "$value")
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace
  fi
}

# The switches that begin with the caller's plain text, each as the text $1 that the shell
# replaces followed by the rest of the switch; those of the / prefix alone for an empty word.
_quarl_switches() {
  local text=$1 prefixes=(/ -) prefix letter candidate
  [[ -z $plain ]] && prefixes=(/)
  for prefix in "${prefixes[@]}"; do
    for letter in s i n o a k c w l p q S I N O A K C W L P Q; do
      candidate=$prefix$letter
      [[ $candidate == "$plain"* ]] && COMPREPLY+=("$text${candidate:${#plain}}")
    done
  done
  for candidate in --help --version; do
    [[ $candidate == "$plain"* ]] && COMPREPLY+=("$text${candidate:${#plain}}")
  done
}

_quarl() {
  local typed plain lookup quote tilde_at
  typed=$(_quarl_typed_word "${COMP_LINE:0:COMP_POINT}")
  COMPREPLY=()
  # The shell replaces the end of the typed word; anything else is no word of quarl's.
  [[ $typed == *"$2" ]] || return 0
  _quarl_read_word "$typed"
  case $plain in
    [/-][iIoOaA]*) _quarl_file_names "$2" ;;
    [/-][sSnN]*) ;;  # a unit: nothing to offer
    '' | [/-]*) _quarl_switches "$2" ;;
  esac
  return 0
}

complete -F _quarl quarl
