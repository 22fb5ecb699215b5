# Bash completion for kelvor-cli. The commands and their options are read from the
# help of the kelvor-cli being completed, so that they always match it.

# The commands: the words listed under "Subcommands:" in kelvor-cli --help.
_kelvor_cli_commands() {
  "$1" --help 2>/dev/null | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\)  .*/\1/p'
}

# One line per option in the help of a command ($2, or the program's own when empty):
# the option's name, followed by " =" when it takes a value. In the help, an option's
# names and value type come first ("  -h,--help", "  --seed TEXT"), then two spaces and
# its description.
_kelvor_cli_options() {
  "$1" ${2:+"$2"} --help 2>/dev/null | awk '
    /^  -/ {
      field = substr($0, 3)
      sub(/  .*/, "", field)
      n = split(field, parts, " ")
      count = split(parts[1], names, ",")
      for (i = 1; i <= count; i++) print names[i] (n > 1 ? " =" : "")
    }'
}

# Adds the files under $cur whose names end in one of the extensions given, and folders.
_kelvor_cli_files() {
  local IFS=$'\n' extension pattern c letter
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(compgen -d -- "$cur"))
  for extension in "$@"; do
    pattern=  # either case: kvx gives [kK][vV][xX]
    for ((c = 0; c < ${#extension}; c++)); do
      letter=${extension:c:1}
      pattern+="[${letter,,}${letter^^}]"
    done
    COMPREPLY+=($(compgen -f -X "!*.$pattern" -- "$cur"))
  done
}

# Adds the checkpoint files under $cur, whatever their names (they start with the text
# KELVOR CHECKPOINT), and folders.
_kelvor_cli_checkpoints() {
  local IFS=$'\n' file magic
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(compgen -d -- "$cur"))
  for file in $(compgen -f -- "$cur"); do
    [[ -f $file && -r $file ]] || continue
    magic=
    read -r -n 17 magic <"$file" 2>/dev/null
    [[ $magic == "KELVOR CHECKPOINT" ]] && COMPREPLY+=("$file")
  done
}

_kelvor_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]/#\~/$HOME}
  COMPREPLY=()

  # The command is the first word that is not an option: the program's own options
  # (--help, --version) take no value.
  local command= i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} != -* ]]; then
      command=${COMP_WORDS[i]}
      break
    fi
  done

  # "--option=value": bash splits at the "=".
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cur=
  elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local options
  options=$(_kelvor_cli_options "$program" "$command")

  # The value of an option that takes one.
  if [[ $prev == -* ]] && grep -qxF -- "$prev =" <<<"$options"; then
    case $prev in
      --resume) _kelvor_cli_checkpoints ;;
      --functions) _kelvor_cli_files kvx json ;;
      --*out) # folders: --c-out, --out
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        ;;
      --seed | --seeds | --skip-draws | --max-generations | --threads | --jobs | \
        --checkpoint-every | --limit | --count | --attr) ;; # numbers and texts
      *) # --csv, --checkpoint, and whatever file an option names
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    esac
    return
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(sed 's/ =$//' <<<"$options")" -- "$cur"))
    return
  fi

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$(_kelvor_cli_commands "$program")" -- "$cur"))
    return
  fi

  # A positional argument: which one, counting the words after the command that are
  # neither options nor their values.
  local position=0
  for ((i = i + 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      =) ((i++)) ;;
      -*)
        grep -qxF -- "${COMP_WORDS[i]} =" <<<"$options" && [[ ${COMP_WORDS[i + 1]} != = ]] && ((i++))
        ;;
      *) ((position++)) ;;
    esac
  done
  case $command in
    random) ;;
    tree | eval) # a text of the environment language, of any name
      local IFS=$'\n'
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      ;;
    import) # ENV.json OUT.kvx
      if ((position == 0)); then _kelvor_cli_files json; else _kelvor_cli_files kvx; fi
      ;;
    *) _kelvor_cli_files kvx json ;; # an environment (ENV): check, run, batch, export and others
  esac
}

complete -F _kelvor_cli kelvor-cli
