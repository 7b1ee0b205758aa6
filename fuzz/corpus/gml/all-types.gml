graph [
  directed 0
  title "Demo &#38; test"
  rounds 12
  seed 9007199254740993
  scale 0.3
  checked 0
  node [
    id 0
    count 3
    big "12345678901234"
    small 7
    ratio 0.1
    weight 2.5
    label "Alpha"
    graphics [
      x -7.755199
      y 2.85315
      z -0.8864689
      w 1.0
      h 1.0
    ]
  ]
  node [
    id 1
    label "beta"
    count 0
    big "-5"
    ratio 1e-05
    weight 7.0
    graphics [
      x 9.2397091
      y 2.201388
      z 1.6850036
      w 4.0
      h 2.0
    ]
  ]
  node [
    id 2
    label "7"
    weight 2.5
    graphics [
      x 2.5761323
      y -1.5486393
      z 0.28060856
      w 0.0
      h 0.5
    ]
  ]
  edge [
    source 0
    target 1
    crossable 1
    weight 2.5
    note "  spaced  "
    graphics [
      Line [
        point [
          x 2.5761323
          y -1.5486393
        ]
        point [
          x 5.52960205
          y -2.0318633
        ]
      ]
    ]
  ]
  edge [
    source 1
    target 2
    crossable 1
    weight 0.5
  ]
  edge [
    source 2
    target 0
    crossable 0
    weight 2.5
  ]
]
