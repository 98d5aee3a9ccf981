#!/usr/bin/env python3
"""Runs the benchmarks and prints each colour request beside its floor and
libnoise, as the medians of several repetitions.

    python3 bench/compare.py [build/bin/vexil_bench] [extra benchmark flags...]
"""
import json
import subprocess
import sys


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else 'build/bin/vexil_bench'
    flags = ['--benchmark_format=json', '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true',
             '--benchmark_min_time=0.2', '--benchmark_min_warmup_time=0.5'] + sys.argv[2:]
    report = json.loads(subprocess.run([binary] + flags, check=True, capture_output=True, text=True).stdout)
    ns = {b['run_name']: b['real_time'] for b in report['benchmarks'] if b.get('aggregate_name') == 'median'}

    rows = [('defaults', 'AskColor/defaults', 'FloorVirtualCall', None),
            ('random scale', 'AskColor/random_scale', 'FloorVirtualCall', None),
            ('random color', 'AskColor/random_color', 'FloorVirtualCall', None),
            ('both random', 'AskColor/both_random', 'FloorVirtualCall', None)]
    for octaves in (1, 4, 8, 16):
        rows.append((f'turbulence, {octaves} octaves', f'AskColor/turbulence/{octaves}',
                     f'FloorTurbulence/{octaves}', f'LibnoiseTurbulence/{octaves}'))

    print(f'{"colour request":26} {"ns":>8} {"floor ns":>9} {"/ floor":>8} {"libnoise ns":>12} {"/ libnoise":>11}')
    for label, ours, floor, libnoise in rows:
        if ours not in ns:
            continue
        line = f'{label:26} {ns[ours]:8.2f} {ns[floor]:9.2f} {ns[ours] / ns[floor]:8.2f}'
        if libnoise:
            line += f' {ns[libnoise]:12.2f} {ns[ours] / ns[libnoise]:11.2f}'
        print(line)


if __name__ == '__main__':
    main()
