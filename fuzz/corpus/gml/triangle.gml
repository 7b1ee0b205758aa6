graph [
  directed 0
  node [
    id 0
    label "A"
    strength 1
    kind "start"
    graphics [
      x -34.96534
      y 28.61911
      w 2.0
      h 1.0
    ]
  ]
  node [
    id 1
    label "b"
    strength 2
    graphics [
      x 48.186073
      y 26.199085
      w 1.0
      h 1.0
    ]
  ]
  node [
    id 2
    label "c"
    strength 1
    graphics [
      x 29.466633
      y -32.630974
      w 1.0
      h 1.0
    ]
  ]
  edge [
    source 0
    target 1
    crossable 0
    bendable 0
  ]
  edge [
    source 1
    target 2
    crossable 1
    bendable 0
  ]
  edge [
    source 2
    target 0
    crossable 0
    bendable 1
    graphics [
      Line [
        point [
          x 5.47422472
          y -10.2946277
        ]
        point [
          x 0.115714
          y -3.9414163
        ]
      ]
    ]
  ]
]
