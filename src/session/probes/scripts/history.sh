# The last 100 lines of the first shell history file found.
if [ -f ~/.bash_history ]; then tail -n 100 ~/.bash_history
elif [ -f ~/.zsh_history ]; then tail -n 100 ~/.zsh_history
elif [ -f ~/.ash_history ]; then tail -n 100 ~/.ash_history
else echo "No history file found."
fi
