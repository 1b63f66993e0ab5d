#!/usr/bin/env bash
# Keeps the layers of the source tree apart: code outside src/frame/ never
# reaches the machine itself (no system header, no call of the system's file,
# terminal, signal, clock or process functions), and code in src/frame/ never
# reaches up into the game: only main.cpp does (the player loop and the score
# table's run), and only the entry and the options call into it.
# Usage: check-layers.sh [SOURCE_DIR]  (default: the tree's src/)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

exec perl -e '
use strict;
use warnings;
use File::Find;

my $src = shift;
my $headers = qr{unistd\.h|fcntl\.h|sys/[\w/]+\.h|termios\.h|poll\.h|signal\.h|csignal|dirent\.h|langinfo\.h
                |pthread\.h|time\.h|ctime|chrono|thread|fstream|iostream|stdio\.h}x;
my $calls = join "|", qw(
    open openat creat read pread write pwrite close lseek flock fcntl ioctl fstat stat lstat fsync ftruncate
    unlink rename mkdir rmdir readlink access chdir getcwd dup dup2 pipe fork execl execle execlp execv execve
    execvp kill raise signal sigaction sigprocmask isatty tcgetattr tcsetattr poll ppoll select nanosleep
    usleep sleep clock_gettime gettimeofday time localtime localtime_r exit _exit _Exit abort atexit getenv
    setenv system popen fopen freopen fclose fread fwrite fgets fputs fprintf printf puts putchar getchar
    perror remove tmpfile mmap setlocale);
my $gameFolders = qr{game|players|boards|instructions};
my @faults;

sub check {
    my $path = $File::Find::name;
    return unless -f $path && $path =~ /\.(cpp|h)$/;
    (my $relative = $path) =~ s{^\Q$src\E/?}{};
    my $inFrame = $relative =~ m{^frame/};
    open my $in, "<", $path or die "$path: $!\n";
    my $inComment = 0;
    while (my $line = <$in>) {
        my $original = $line;
        # Comments, texts and characters say nothing about what is called.
        if ($inComment) {
            if ($line =~ s{^.*?\*/}{}) { $inComment = 0 } else { next }
        }
        $line =~ s{"(?:[^"\\]|\\.)*"}{""}g;
        $line =~ s{\x27(?:[^\x27\\]|\\.)*\x27}{\x27\x27}g;
        $line =~ s{/\*.*?\*/}{}g;
        $line =~ s{//.*}{};
        $inComment = 1 if $line =~ s{/\*.*}{};
        my $where = "$relative:$.: " . ($original =~ s/^\s+|\s+$//gr);
        if ($inFrame) {
            if ($relative ne "frame/main.cpp" && $original =~ m{^\s*#\s*include\s*"($gameFolders)/}) {
                push @faults, "$where  (frame code includes the game)";
            } elsif ($relative !~ m{^frame/(main|entry|options)\.cpp$} && $original =~ m{^\s*#\s*include\s*"app/main\.h"}) {
                push @faults, "$where  (frame code calls the player loop)";
            }
            next;
        }
        if ($original =~ m{^\s*#\s*include\s*<($headers)>}) {
            push @faults, "$where  (a system header outside src/frame/)";
        } elsif ($line =~ m{(?:^|[^\w.>:])(?:(?:std)?::)?($calls)\s*\(}) {
            push @faults, "$where  (calls $1 outside src/frame/)";
        }
    }
    close $in;
}

die "no source tree at $src\n" unless -d $src;
find({wanted => \&check, no_chdir => 1}, $src);
if (@faults) {
    print STDERR "Layer check failed: only src/frame/ touches the machine, and it reaches the game only through main.cpp.\n";
    print STDERR "  $_\n" for sort { ($a =~ s/:.*//sr) cmp ($b =~ s/:.*//sr) || ($a =~ /:(\d+):/)[0] <=> ($b =~ /:(\d+):/)[0] } @faults;
    exit 1;
}
' "$src"
