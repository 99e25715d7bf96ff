# bash completion for tessaloom(1). Plain bash: it needs nothing of the
# bash-completion package, and is found there too when installed as
# share/bash-completion/completions/tessaloom.

# Configuration files (*.yaml, *.yml, *.json) and directories starting with $1.
_tessaloom_config_files() {
  local f
  local IFS=$'\n'
  COMPREPLY=()
  for f in $(compgen -d -- "$1"); do COMPREPLY+=("$f"); done
  for f in $(compgen -f -- "$1"); do
    [[ -d $f ]] && continue
    case $f in *.yaml | *.yml | *.json) COMPREPLY+=("$f") ;; esac
  done
  # Directories get their "/" and names are quoted as names; outside a
  # completion (a test calling the function) there is nothing to set.
  compopt -o filenames 2>/dev/null
  return 0
}

_tessaloom() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "init validate generate spdx" -- "$cur"))
    return 0
  fi

  local flags
  case ${COMP_WORDS[1]} in
    init) flags="--json --system" ;;
    validate) flags="--config" ;;
    generate) flags="--target --config --dry-run" ;;
    spdx)
      ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "update" -- "$cur"))
      return 0
      ;;
    *) return 0 ;;
  esac

  # A flag's value: the next word, or after "=" (which bash's default
  # COMP_WORDBREAKS makes a word of its own).
  # Where "=" is not a word break, the value's word still holds the flag:
  # the replies then carry it too.
  local flag=$prev lead=
  if [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    flag=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == -*=* ]]; then
    flag=${cur%%=*}
    lead=$flag=
    cur=${cur#*=}
  fi
  case $flag in
    -target | --target)
      [[ $flags == *--target* ]] && COMPREPLY=($(compgen -W "native flatpak" -- "$cur"))
      ;;
    -config | --config)
      _tessaloom_config_files "$cur"
      ;;
    *) flag= ;;
  esac
  if [[ -n $flag ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/$lead}")
    return 0
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$flags" -- "$cur"))
  fi
  return 0
}

complete -F _tessaloom tessaloom
