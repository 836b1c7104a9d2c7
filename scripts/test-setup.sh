#!/usr/bin/env bash
# Prepares what the SSH tests need: the throwaway login user with its known
# password and sshd's privilege-separation folder. Needs root; does nothing
# (and says so) otherwise.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "test-setup: not root, SSH tests will be skipped unless user tolvextest exists" >&2
  exit 0
fi
mkdir -p /run/sshd
if ! id tolvextest >/dev/null 2>&1; then
  useradd -m -s /bin/bash tolvextest
fi
echo 'tolvextest:Tolvex-test-pw-1' | chpasswd
