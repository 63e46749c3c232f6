# Sourced by the benches' scripts: install_missing COMMAND:PACKAGE... installs from Debian's
# packages those whose command is missing (a command given as a path must be an executable file
# there, as /usr/bin/time, which the shell's own `time` would hide).
install_missing() {
  local missing=() pair command package
  for pair in "$@"; do
    command=${pair%%:*}
    package=${pair#*:}
    if [[ $command == /* ]]; then
      [ -x "$command" ] || missing+=("$package")
    else
      command -v "$command" >/dev/null 2>&1 || missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}
