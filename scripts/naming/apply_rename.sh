#!/usr/bin/env bash
# Applies the naming rule to a source tree: each line "Old new" of map.txt (beside this
# script) renames the identifier Old to new, on word boundaries, in every *.h and *.cpp
# under ROOT (build directories and .git left out), and where a Markdown file names it in
# backticks. Then clang-format runs on the files it changed.
#   apply.sh ROOT
set -euo pipefail
root=${1:?usage: apply.sh ROOT}
here=$(cd "$(dirname "$0")" && pwd)
map="$here/rename_map.txt"
cd "$root"

list_files() {  # $1: name patterns for find
  find . -type d \( -name .git -o -name 'build*' \) -prune -o -type f \( "$@" \) -print
}
mapfile -t sources < <(list_files -name '*.h' -o -name '*.cpp')
mapfile -t docs < <(list_files -name '*.md')

# Warnings before anything changes: a new name already in use, an old name inside a string
# literal or qualified by a library's class (it would be renamed there too). Review them; the rename goes on.
perl -e '
  my %map; open(M, "<", shift) or die; while (<M>) { my ($o, $n) = split; $map{$o} = $n if $n; }
  my $old = join("|", map { quotemeta } sort { length($b) <=> length($a) } keys %map);
  my %new = map { $_ => 1 } values %map;
  for my $f (@ARGV) {
    open(F, "<", $f) or next; my $n = 0;
    while (my $l = <F>) { $n++;
      for my $w ($l =~ /\b([A-Za-z_]\w*)\b/g) { print "warning: $f:$n: \"$w\" exists already\n" if $new{$w}; }
      print "warning: $f:$n: \"$1\" belongs to a library\n" while $l =~ /\b((?:Q\w*|Qt|std)::(?:$old))\b/g;
      while ($l =~ /"((?:[^"\\]|\\.)*)"/g) { my $s = $1;
        print "warning: $f:$n: \"$1\" inside a string\n" while $s =~ /\b($old)\b/g; }
    }
  }' "$map" "${sources[@]}" | sort -u >&2 || true

changed=$(perl -e '
  my %map; open(M, "<", shift) or die; while (<M>) { my ($o, $n) = split; $map{$o} = $n if $n; }
  my $old = join("|", map { quotemeta } sort { length($b) <=> length($a) } keys %map);
  for my $f (@ARGV) {
    local $/; open(F, "<", $f) or die "$f: $!"; my $t = <F>; close F; my $u = $t;
    if ($f =~ /\.md$/) { $u =~ s/`($old)\b/"`".$map{$1}/ge; }
    else { $u =~ s/\b($old)\b/$map{$1}/g; }
    next if $u eq $t;
    open(F, ">", $f) or die "$f: $!"; print F $u; close F; print "$f\n";
  }' "$map" "${sources[@]}" "${docs[@]}")

echo "renamed in $(printf '%s\n' "$changed" | grep -c . || true) files" >&2
printf '%s\n' "$changed" | grep -E '\.(h|cpp)$' | xargs -r clang-format -i
