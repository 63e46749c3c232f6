# Bash completion for quarl, installed as bash-completion/completions/quarl. It needs nothing
# but bash itself (none of the bash-completion package's functions).
#
# A switch and its value are one word (/Ifile.txt), so after /I, /O and /A (with either prefix,
# in either case) the rest of the word is completed as a file name and the switch is kept in
# front of it: quarl /Iex<Tab> gives quarl /Iexamples/. Elsewhere the switches are completed,
# in both cases and with both prefixes.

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

# The text as the shell will pass it on: its backslashes and quotes taken away.
_quarl_unquote() {
  local text=$1 plain="" quote="" char i
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    if [[ -n $quote && $char == "$quote" ]]; then
      quote=""
    elif [[ $char == \\ && $quote != "'" && $((i + 1)) -lt ${#text} ]]; then
      i=$((i + 1))
      plain+=${text:i:1}
    elif [[ -z $quote && ($char == "'" || $char == '"') ]]; then
      quote=$char
    else
      plain+=$char
    fi
  done
  printf '%s' "$plain"
}

# The file names that begin with the typed text $2, each behind the switch $1 and quoted for
# the shell; a folder ends in / and takes no blank after it, so that its names can follow.
_quarl_file_names() {
  local switch=$1 partial
  partial=$(_quarl_unquote "$2")
  # A wildcard is quarl's own to expand (/I'*.log' reads every file it matches): left as typed.
  case $partial in *[*?[]*) return ;; esac
  # The shell does not expand a ~ inside a word, so quarl would get it as typed: the home
  # folder's name is put in its place.
  if [[ $partial == "~" || $partial == "~/"* ]]; then
    partial=$HOME${partial:1}
  fi
  local name quoted
  while IFS= read -r name; do
    if [[ -d $name && $name != */ ]]; then
      name+=/
    fi
    printf -v quoted '%q' "$name"
    COMPREPLY+=("$switch$quoted")
  done < <(compgen -f -- "$partial")
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace
  fi
}

# The switches that begin with $1; those of the / prefix alone for an empty word.
_quarl_switches() {
  local word=$1 prefixes=(/ -) prefix letter candidate
  [[ -z $word ]] && prefixes=(/)
  for prefix in "${prefixes[@]}"; do
    for letter in s i n o a k c w l p q S I N O A K C W L P Q; do
      candidate=$prefix$letter
      [[ $candidate == "$word"* ]] && COMPREPLY+=("$candidate")
    done
  done
  for candidate in --help --version; do
    [[ $candidate == "$word"* ]] && COMPREPLY+=("$candidate")
  done
}

# The shell replaces only the part of the word after its last : or =, so each completion is
# given without what stands before it.
_quarl_drop_broken_off_head() {
  local word=$1
  local rest=${word##*[:=]}
  local head=${word:0:${#word}-${#rest}}
  [[ -z $head ]] && return
  local i
  for i in "${!COMPREPLY[@]}"; do
    [[ ${COMPREPLY[i]} == "$head"* ]] && COMPREPLY[i]=${COMPREPLY[i]:${#head}}
  done
}

_quarl() {
  local word
  word=$(_quarl_typed_word "${COMP_LINE:0:COMP_POINT}")
  COMPREPLY=()
  case $word in
    [/-][iIoOaA]*) _quarl_file_names "${word:0:2}" "${word:2}" ;;
    [/-][sSnN]*) ;;  # a unit: nothing to offer
    '' | [/-]*) _quarl_switches "$word" ;;
  esac
  _quarl_drop_broken_off_head "$word"
  return 0
}

complete -F _quarl quarl
