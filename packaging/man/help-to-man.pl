#!/usr/bin/perl
# Writes the manual page of wavtransfer from its own help: "wavtransfer --help" gives the name,
# the synopsis, the global options and the list of commands, and "wavtransfer help COMMAND" each
# command's section, so that the page says what the parser says and a new command appears in it
# without an edit here. The sections the help does not hold (the environment, the files) come
# from the include file, in roff, placed before SEE ALSO.
#   help-to-man.pl WAVTRANSFER INCLUDE-FILE OUTPUT
# Only perl-base is used, which every Debian system has.
use strict;
use warnings;

my ($program, $include_file, $output) = @ARGV;
die "usage: help-to-man.pl WAVTRANSFER INCLUDE-FILE OUTPUT\n" unless defined $output;

sub run_help {
    my @arguments = @_;
    open(my $pipe, '-|', $program, @arguments) or die "help-to-man: cannot run $program: $!\n";
    local $/;
    my $text = <$pipe>;
    close($pipe) or die "help-to-man: \"$program @arguments\" failed\n";
    die "help-to-man: \"$program @arguments\" printed nothing\n" unless defined $text && length $text;
    return $text;
}

# Text as roff reads it: backslashes kept, dashes as minus signs where they start an option or
# stand alone, and no line that roff would take for a request.
sub roff {
    my ($text) = @_;
    $text =~ s/\\/\\e/g;
    $text =~ s/(^|[\s(\[,|"])-/$1\\-/g;
    $text =~ s/\\-(-)/\\-\\-/g;
    $text =~ s/^([.'])/\\&$1/mg;
    return $text;
}

# The help in parts: the lines before "Usage:", the usage, the sections of items ("Options:",
# "Commands:", "Arguments:"), each item with its head (the names and the value it takes, as the
# parser prints them) and description, and the paragraphs after the last section.
sub parse_help {
    my ($text) = @_;
    my @lines = split /\n/, $text;
    my %help = (intro => [], usage => '', sections => [], footer => []);
    my $current;
    my $state = 'intro';

    for my $line (@lines) {
        if ($state eq 'intro' && $line =~ /^Usage:\s*(.*)$/) {
            $help{usage} = $1;
            $state = 'between';
        } elsif ($state eq 'intro') {
            push @{$help{intro}}, $line;
        } elsif ($line =~ /^(\S[^:]*):$/ && $state ne 'footer') {
            $current = { title => $1, items => [] };
            push @{$help{sections}}, $current;
            $state = 'section';
        } elsif ($state eq 'section' && $line =~ /^  (\S.*)$/) {
            my ($head, $description) = split /\s{2,}/, $1, 2;
            push @{$current->{items}}, { head => $head, description => $description // '' };
        } elsif ($state eq 'section' && $line =~ /^\s{3,}(\S.*)$/ && @{$current->{items}}) {
            my $item = $current->{items}[-1];
            $item->{description} .= ($item->{description} eq '' ? '' : ' ') . $1;
        } elsif ($line =~ /^\s*$/) {
            $state = 'between' if $state eq 'section';
            push @{$help{footer}}, '' if $state eq 'footer';
        } elsif ($state eq 'between' || $state eq 'footer') {
            # The exit codes are a paragraph of their own.
            push @{$help{footer}}, '' if $state eq 'footer' && $line =~ /^Exit codes:/ && $help{footer}[-1] ne '';
            $state = 'footer';
            push @{$help{footer}}, $line;
        }
    }
    return \%help;
}

sub section_named {
    my ($help, $title) = @_;
    # Versions of the parser print the titles in different letter cases.
    my ($section) = grep { lc($_->{title}) eq lc($title) } @{$help->{sections}};
    return $section ? @{$section->{items}} : ();
}

# One option or argument as a tagged paragraph: the names in bold, what they take in italics, the
# parser's rules ("Needs:", "Excludes:") after the description.
sub item_paragraph {
    my ($item) = @_;
    my $head = $item->{head};
    my $rules = '';
    if ($head =~ s/\s+((?:Needs|Excludes):.*)$//) {
        $rules = $1;
    }
    my ($names, $value) = split /\s+/, $head, 2;
    my $tag = join(', ', map { '\fB' . roff($_) . '\fR' } split /,/, $names);
    $tag .= ' \fI' . roff($value) . '\fR' if defined $value && $value ne '';
    my $text = roff($item->{description});
    $text .= ($text eq '' ? '' : ' ') . '(' . roff($rules) . ')' if $rules ne '';
    return ".TP\n$tag\n$text\n";
}

# Paragraphs after the sections: running text is filled; indented lines (the tables of a
# grammar) are kept as printed.
sub footer_text {
    my (@lines) = @_;
    my $out = '';
    my $kept = 0;
    for my $line (@lines) {
        if ($line eq '') {
            $out .= ".fi\n" if $kept;
            $kept = 0;
            $out .= ".PP\n";
        } elsif ($line =~ /^\s/) {
            $out .= ".nf\n" unless $kept;
            $kept = 1;
            $out .= roff($line) . "\n";
        } else {
            $out .= ".fi\n" if $kept;
            $kept = 0;
            $out .= roff($line) . "\n";
        }
    }
    $out .= ".fi\n" if $kept;
    $out =~ s/(\.PP\n)+$//;
    return $out;
}

my $version = run_help('--version');
$version =~ s/\s+$//;
my $top = parse_help(run_help('--help'));
my @commands = section_named($top, 'Commands');
die "help-to-man: \"$program --help\" lists no commands\n" unless @commands;

my ($name_line, @description) = @{$top->{intro}};
$name_line =~ s/^wavtransfer:\s*//;
$name_line =~ s/\.$//;

my $page = ".\\\" Made from the output of \"wavtransfer --help\" and \"wavtransfer help COMMAND\".\n";
$page .= ".TH WAVTRANSFER 1 \"\" \"" . roff($version) . "\" \"User Commands\"\n";
# Option names are neither hyphenated nor stretched apart.
$page .= ".nh\n.ad l\n";
$page .= ".SH NAME\nwavtransfer \\- " . roff($name_line) . "\n";
$page .= ".SH SYNOPSIS\n.B wavtransfer\n" . roff($top->{usage} =~ s/^wavtransfer\s*//r) . "\n";

my %command_help;
for my $command (@commands) {
    my $name = $command->{head};
    my $help = parse_help(run_help('help', $name));
    # "help" answers with the list of commands: it takes one of them.
    if ($help->{usage} !~ /^wavtransfer \Q$name\E\b/) {
        $help = { intro => [$command->{description}], usage => "wavtransfer $name [COMMAND]", sections => [], footer => [] };
    }
    $command_help{$name} = $help;
    (my $arguments = $help->{usage}) =~ s/^wavtransfer \Q$name\E\s*//;
    $page .= ".br\n.B wavtransfer $name\n" . roff($arguments) . "\n";
}

$page .= ".SH DESCRIPTION\n" . roff(join("\n", grep { $_ ne '' } @description)) . "\n";
$page .= ".SH OPTIONS\n";
$page .= item_paragraph($_) for section_named($top, 'Options');

$page .= ".SH COMMANDS\n";
for my $command (@commands) {
    my $name = $command->{head};
    my $help = $command_help{$name};
    $page .= ".SS \"" . roff($help->{usage}) . "\"\n";
    $page .= roff(join("\n", grep { $_ ne '' } @{$help->{intro}})) . "\n";
    for my $section (@{$help->{sections}}) {
        next unless @{$section->{items}};
        $page .= ".PP\n" . roff($section->{title}) . ":\n.RS\n";
        $page .= item_paragraph($_) for @{$section->{items}};
        $page .= ".RE\n";
    }
    $page .= ".PP\n" . footer_text(@{$help->{footer}}) . "\n" if @{$help->{footer}};
}

$page .= ".SH \"EXIT STATUS\"\n" . footer_text(@{$top->{footer}}) . "\n";

open(my $include, '<', $include_file) or die "help-to-man: cannot read $include_file: $!\n";
{
    local $/;
    $page .= <$include>;
}
close($include);

open(my $out, '>', "$output.part") or die "help-to-man: cannot write $output: $!\n";
print $out $page;
close($out) or die "help-to-man: cannot write $output: $!\n";
rename("$output.part", $output) or die "help-to-man: cannot write $output: $!\n";
