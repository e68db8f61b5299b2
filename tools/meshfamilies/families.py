# What the family generators share: the DRAW script around their solids, run, and DRAW's volumes.
import os, random, subprocess, sys

HEADER = """proc out {name} {
    upvar $name s
    testwritestep $name.stp s
    puts "SOLID $name [lindex [vprops s 1e-7] 2]"
}"""


def write_family(out, solids):
    """Writes each DRAW line's solid as OUT/name.stp and DRAW's volumes as OUT/peer.txt."""
    os.makedirs(out, exist_ok=True)
    script = os.path.join(out, 'gen.tcl')
    open(script, 'w').write('pload ALL\ncd ' + out + '\n' + HEADER + '\n' + '\n'.join(solids) + '\nexit\n')
    res = subprocess.run(['occt-draw', '-b', '-f', script], capture_output=True, text=True)
    with open(os.path.join(out, 'peer.txt'), 'w') as peer:
        for line in res.stdout.splitlines():
            if line.startswith('SOLID '):
                peer.write(line[6:] + '\n')


def generate(default_prefix, solid):
    """The family the command line asks for (OUTDIR SEED COUNT [prefix]): solid(name, rng) gives
    each solid's DRAW line."""
    out, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    prefix = sys.argv[4] if len(sys.argv) > 4 else default_prefix
    rng = random.Random(seed)
    write_family(out, [solid('%s%03d' % (prefix, i), rng) for i in range(count)])
