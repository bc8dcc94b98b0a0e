#!/usr/bin/env python3
"""Ratios of the power and root benchmarks, one column per run.

Usage: qor_bench --benchmark_filter='^(pow|root)/' --benchmark_repetitions=3 \
           --benchmark_report_aggregates_only=true \
           --benchmark_out=run.json --benchmark_out_format=json
       python3 bench/vmpow/ratios.py [--min] run.json [other.json ...]
Prints, for every kernel slot and each of its peers, the peer's median time
over ours (above 1: ours is faster), measured in the same run. With --min
(and a run written without --benchmark_report_aggregates_only), the fastest
repetition of each instead, which a machine shared with other work disturbs
less.
"""
import json
import sys


def medians(path, fastest=False):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data['benchmarks']:
        if fastest:
            if b.get('run_type') == 'iteration':
                name = b.get('run_name', b['name'])
                out[name] = min(out.get(name, b['real_time']), b['real_time'])
        elif b.get('aggregate_name') == 'median':
            out[b['run_name']] = b['real_time']
        elif b.get('run_type') == 'iteration' and b['name'] not in out:
            out[b['name']] = b['real_time']
    return out


def pairs():
    for family in ['Inv', 'InvSqrt', 'Cbrt', 'InvCbrt', 'Pow2o3', 'Pow3o2', 'Pow', 'Hypot']:
        for slot in ['LA', 'HA', 'EP']:
            yield f'pow/ours/{family}/{slot}', f'pow/libm/{family}'
    yield 'pow/ours/Pow/HA', 'pow/mvec/Pow'
    yield 'pow/ours/Pow/HA', 'pow/sleef/Pow/u10'
    yield 'pow/ours/Cbrt/HA', 'pow/sleef/Cbrt/u10'
    yield 'pow/ours/Cbrt/LA', 'pow/sleef/Cbrt/u35'
    yield 'pow/ours/Hypot/HA', 'pow/sleef/Hypot/u05'
    yield 'pow/ours/Hypot/LA', 'pow/sleef/Hypot/u35'
    yield 'pow/ours/Hypot/EP', 'pow/sleef/Hypot/u35'
    # root/: both lengths; peers of matching accuracy per slot (None: every slot).
    peers = {
        'dSqrt': [('insn/dSqrt/sqrtpd', None), ('sleef/dSqrt/u05', 'HA'), ('sleef/dSqrt/u35', 'LA EP')],
        'dPowx': [('mvec/dPowx/pow', None), ('sleef/dPowx/u10', None)],
        'sSqrt': [('insn/sSqrt/sqrtps', None), ('sleef/sSqrt/u05', 'HA'), ('sleef/sSqrt/u35', 'LA EP')],
        'sInv': [('insn/sInv/divps', None)],
        'sInvSqrt': [('insn/sInvSqrt/sqrtps+divps', None)],
        'sCbrt': [('mvec/sCbrt/cbrtf', None), ('sleef/sCbrt/u10', 'HA'), ('sleef/sCbrt/u35', 'LA EP')],
        'sInvCbrt': [('sleef/sInvCbrt/u10', 'HA'), ('sleef/sInvCbrt/u35', 'LA EP')],
        'sPow2o3': [('sleef/sPow2o3/u10', 'HA'), ('sleef/sPow2o3/u35', 'LA EP')],
        'sPow3o2': [('sleef/sPow3o2/u05', 'HA'), ('sleef/sPow3o2/u35', 'LA EP')],
        'sPowx': [('mvec/sPowx/powf', None), ('sleef/sPowx/u10', None)],
        'sPow': [('mvec/sPow/powf', None), ('sleef/sPow/u10', None)],
        'sHypot': [('mvec/sHypot/hypotf', None), ('sleef/sHypot/u05', 'HA'), ('sleef/sHypot/u35', 'LA EP')],
    }
    for family, peer_list in peers.items():
        for slot in ['LA', 'HA', 'EP']:
            for peer, slots in peer_list:
                if slots is not None and slot not in slots.split():
                    continue
                for n in ['1000', '1000000']:
                    yield f'root/ours/{family}/{slot}/{n}', f'root/{peer}/{n}'


def main():
    args = sys.argv[1:]
    fastest = '--min' in args
    runs = [(path, medians(path, fastest)) for path in args if path != '--min']
    print('%-22s %-34s' % ('ours', 'peer') + ''.join(' %12s' % path[-12:] for path, _ in runs))
    for ours, peer in pairs():
        prefix = ours.split('/')[0]
        row = '%-22s %-34s' % (ours[len(prefix + '/ours/'):], peer[len(prefix + '/'):])
        for _, times in runs:
            row += ' %12.2f' % (times[peer] / times[ours]) if ours in times and peer in times else ' %12s' % '-'
        print(row)


if __name__ == '__main__':
    main()
